// `tiffimport list [--json] DOC`: the records of a document and, per image,
// its size, pixel format, colours and bands with their CRC check.  Damage
// is shown where it is found and summed up at the top; exit 1 when there is
// any.  The document is read as a stream, once to check it and count, then
// for the records, then for the images, so that the listing of a document of
// any size takes the same memory; the JSON is written out as it is made.
#include <cstdio>
#include <new>
#include <string>

#include <CLI/CLI.hpp>

#include "tools/cli/documents/document_input.h"
#include "tools/cli/documents/document_lock.h"
#include "tools/cli/commands/command.h"
#include "tools/cli/commands/wait_option.h"
#include "tools/cli/console/exit_status.h"
#include "tools/cli/formats/json_writer.h"
#include "tools/cli/platform/standard_streams.h"
#include "tools/document/byte_source.h"
#include "tools/document/document_reader.h"

namespace cli {
namespace {

struct ListOptions : CommandOptions {
    bool json = false;
    unsigned waitSeconds = DefaultReaderWaitSeconds;  // --wait
    std::string document;                             // "-": standard input
};

using document::Band;
using document::Described;
using document::Finding;
using document::Image;
using document::ReadSummary;
using document::Record;

// Only 1 takes the singular, so 0 gives "0 bytes".
std::string Plural(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Nothing is returned both for a matching CRC and for a band without a directory entry, which has
// no CRC to compare with; BandAsJson tells these two apart through crcOk.
std::optional<std::string> BandProblem(const Band& band) {
    if (!band.hasDirectoryEntry || band.CrcOk()) return std::nullopt;
    // The text has a fixed length, 74 characters with both CRCs at eight hex digits, so it fits
    // with its closing NUL.
    char text[112];
    std::snprintf(text, sizeof text, "its pixel bytes give CRC-32 0x%08X, the band directory says 0x%08X",
                  static_cast<unsigned>(band.crc), static_cast<unsigned>(band.directoryCrc));
    return std::string(text);
}

// Every finding on stderr as it is found, named after the document.
class FindingPrinter : public document::DocumentVisitor {
public:
    // Only a reference to path is kept, so the string has to outlive the printer; List's own path
    // does.
    explicit FindingPrinter(const std::string& path) : path_(path) {}
    bool Found(const Finding& f) override {
        // Pushes out the listing lines stdio still holds, so that the message comes after them
        // where both streams go to the same place.
        std::fflush(stdout);
        PrintError(path_ + ": " + Described(f));
        return true;
    }

private:
    const std::string& path_;
};

// Passes over the document quietly, stopping at the next image when
// interrupted.
class StopWhenInterrupted final : public document::DocumentVisitor {
public:
    // Findings are not printed in this pass. The image pass reads the whole document again with a
    // FindingPrinter, so printing them here too would show each one twice.
    bool OnImage(size_t /*index*/, const Image& /*image*/) override { return !Interrupted(); }
};

// ---- Text ----

std::string TopLine(const std::string& path, const ReadSummary& s) {
    // With two findings this gives, for example, "a.vdoc: 4096 bytes, 9 records, 1 image; DAMAGED:
    // 2 problems, the first at offset 512".
    std::string line = path + ": " + Plural(s.size, "byte", "bytes") + ", " + Plural(s.records, "record", "records") +
                       ", " + Plural(s.images, "image", "images");
    if (s.first)
        line += "; DAMAGED: " + Plural(s.findings, "problem", "problems") + ", the first at offset " +
                std::to_string(s.first->offset);
    return line;
}

// Derives from DocumentVisitor and not from FindingPrinter, so that the record pass does not print
// damage that the image pass will print.
class RecordLines final : public document::DocumentVisitor {
public:
    void OnRecord(const Record& r) override {
        // The widths 10 and 8 match the heading ListAsText prints; change them together.
        std::printf("%10u %8u  %s (%u)\n", r.offset, r.length, document::RecordName(r.signature), r.signature);
    }
};

// Tells the counts the image's header gives, not what was read: the number of bands here need not
// equal the rows of the table PrintBands adds below.
std::string Contents(const Image& image) {
    const auto& h = image.header;
    std::string text = Plural(h.conversionCount, "band of pixel rows", "bands of pixel rows");
    text +=
        h.colorCount == 0 ? ", no colour table" : ", a colour table of " + Plural(h.colorCount, "colour", "colours");
    text += h.secondaryCount == 0 ? ", no band directory"
                                  : ", a band directory of " + Plural(h.secondaryCount, "entry", "entries");
    return text;
}

void PrintBands(const Image& image) {
    if (image.bands.empty()) return;
    std::printf("  %4s %10s %8s %11s %11s  %-10s %s\n", "band", "offset", "length", "rows", "bytesPerRow", "crc",
                "check");
    for (size_t b = 0; b < image.bands.size(); ++b) {
        const Band& band = image.bands[b];
        // First row and number of rows: a band of 32 rows that begins at row 64 shows as "64+32".
        const std::string rows = std::to_string(band.firstRow) + "+" + std::to_string(band.rows);
        // The directory entry is tested first, since CrcOk has a meaning only where the directory
        // gives a CRC to compare with.
        const char* check = !band.hasDirectoryEntry ? "no entry" : band.CrcOk() ? "ok" : "DAMAGED";
        std::printf("  %4zu %10u %8u %11s %11u  0x%08X %s\n", b + 1, band.offset, band.length, rows.c_str(),
                    band.bytesPerRow, band.crc, check);
    }
}

class ImageLines final : public FindingPrinter {
public:
    using FindingPrinter::FindingPrinter;
    // Prints one image as soon as it is read, so nothing is gathered for the whole document.
    bool OnImage(size_t index, const Image& image) override {
        const auto& h = image.header;
        std::printf("\nimage %zu: GraphicRecord at offset %u\n", index + 1, image.graphicOffset);
        // Without a header offset the size and format fields describe nothing found in the
        // document, so they are left out. The problem below is printed even then, as it may be the
        // reason.
        if (image.headerOffset) {
            std::printf("  %u x %u pixels, %s: bitsPerPixel %u, samplesPerPixel %u, bitsPerSample %u\n", h.width,
                        h.height, document::PixelFormatName(image.format), h.bitsPerPixel, h.samplesPerPixel,
                        h.bitsPerSample);
            std::printf("  %s\n", Contents(image).c_str());
            PrintBands(image);
        }
        if (image.problem)
            std::printf("  DAMAGED at offset %llu: %s\n", static_cast<unsigned long long>(image.problem->offset),
                        image.problem->message.c_str());
        // False ends the pass. List then sees the interruption itself and says that the listing is
        // incomplete.
        return !Interrupted();
    }
};

// ---- JSON ----

void OptionalNumber(JsonWriter& json, const std::optional<uint32_t>& value) {
    // Writes null instead of leaving the key out, so that the objects keep the same keys whether
    // or not a value is there.
    if (value)
        json.Number(*value);
    else
        json.Null();
}

void OptionalString(JsonWriter& json, const std::optional<std::string>& value) {
    if (value)
        json.String(*value);
    else
        json.Null();
}

class RecordsJson final : public document::DocumentVisitor {
public:
    explicit RecordsJson(JsonWriter& json) : json_(json) {}
    void OnRecord(const Record& r) override {
        // The signature is written as a number beside the name, so a script need not depend on the
        // names.
        json_.BeginObject().Key("offset").Number(r.offset).Key("name").String(document::RecordName(r.signature));
        json_.Key("signature").Number(r.signature).Key("length").Number(r.length).EndObject();
    }

private:
    JsonWriter& json_;
};

void BandAsJson(JsonWriter& json, const Band& band) {
    json.BeginObject();
    json.Key("offset").Number(band.offset).Key("length").Number(band.length);
    json.Key("firstRow").Number(band.firstRow).Key("rows").Number(band.rows);
    // JSON has no hexadecimal numbers, so the CRC is a plain number here: what the text listing
    // shows as 0x000000FF is 255.
    json.Key("bytesPerRow").Number(band.bytesPerRow).Key("crc").Number(band.crc);
    // Three answers: true, false, or null when the band has no directory entry to check against.
    json.Key("crcOk");
    if (band.hasDirectoryEntry)
        json.Bool(band.CrcOk());
    else
        json.Null();
    json.Key("problem");
    OptionalString(json, BandProblem(band));
    json.EndObject();
}

// As a FindingPrinter it also sends each finding to standard error, which leaves standard output
// to the JSON alone.
class ImagesJson final : public FindingPrinter {
public:
    ImagesJson(const std::string& path, JsonWriter& json) : FindingPrinter(path), json_(json) {}
    bool OnImage(size_t index, const Image& image) override {
        const auto& h = image.header;
        json_.BeginObject();
        json_.Key("index").Number(index + 1).Key("graphicOffset").Number(image.graphicOffset);
        // The size and format fields that follow are written even when this is null; a reader of
        // the JSON has to look here before using them.
        json_.Key("headerOffset");
        OptionalNumber(json_, image.headerOffset);
        json_.Key("width").Number(h.width).Key("height").Number(h.height);
        json_.Key("format").String(document::PixelFormatName(image.format));
        json_.Key("bitsPerPixel").Number(h.bitsPerPixel).Key("samplesPerPixel").Number(h.samplesPerPixel);
        json_.Key("bitsPerSample").Number(h.bitsPerSample).Key("conversionCount").Number(h.conversionCount);
        json_.Key("colorCount").Number(h.colorCount).Key("secondaryCount").Number(h.secondaryCount);
        json_.Key("colorTableOffset");
        OptionalNumber(json_, image.colorTableOffset);
        json_.Key("directoryOffset");
        OptionalNumber(json_, image.directoryOffset);
        json_.Key("bands").BeginArray();
        for (const Band& band : image.bands) BandAsJson(json_, band);
        json_.EndArray();
        // This is the image's own problem; a band whose CRC differs has its text in that band's
        // "problem".
        json_.Key("problem");
        OptionalString(json_, image.problem ? std::optional(image.problem->message) : std::nullopt);
        json_.Key("problemOffset");
        if (image.problem)
            json_.Number(image.problem->offset);
        else
            json_.Null();
        json_.EndObject();
        return !Interrupted();
    }

private:
    JsonWriter& json_;
};

// ---- The command ----

// Passes over the document; returns the findings of the last full pass.
uint64_t ListAsText(const std::string& path, document::ByteSource& source, const ReadSummary& check) {
    std::printf("%s\n", TopLine(path, check).c_str());
    std::printf("\n%10s %8s  %s\n", "offset", "length", "record");
    RecordLines records;
    (void)document::ReadRecords(source, records);
    ImageLines images(path);
    return document::ReadDocument(source, images).findings;
}

uint64_t ListAsJson(const std::string& path, document::ByteSource& source, const ReadSummary& check) {
    // Given stdout, the writer puts the JSON out as it is made, so the document's size does not
    // decide how much memory the listing takes.
    JsonWriter json(stdout);
    json.BeginObject();
    json.Key("document").String(path).Key("size").Number(check.size);
    json.Key("damage");
    OptionalString(json, check.first ? std::optional(Described(*check.first)) : std::nullopt);
    json.Key("damageOffset");
    if (check.first)
        json.Number(check.first->offset);
    else
        json.Null();
    json.Key("problemCount").Number(check.findings);
    json.Key("records").BeginArray();
    RecordsJson records(json);
    (void)document::ReadRecords(source, records);
    json.EndArray();
    json.Key("images").BeginArray();
    ImagesJson images(path, json);
    // Has to run between BeginArray and EndArray, because the visitor writes the array's elements
    // during the pass. After an interruption the array and the object are still closed, only with
    // fewer images.
    const uint64_t findings = document::ReadDocument(source, images).findings;
    json.EndArray();
    json.EndObject();
    (void)json.Flush();
    // Goes to stdout past the writer, so the writer is flushed first; otherwise the newline could
    // come before the end of the JSON.
    std::fputc('\n', stdout);
    return findings;
}

int List(const std::string& name, bool asJson, unsigned waitSeconds) {
    const std::string path = InputName(name);
    // Stays in scope until List returns, so it spans the checking pass and the listing passes; its
    // readUpTo is also handed to OpenDocument.
    const auto readLock = OpenForReading(name, waitSeconds);
    if (!readLock) return FailedOrInterrupted();  // said why
    // Declared before source and so destroyed after it: a source that reads from the spool file
    // never outlives that file.
    std::optional<SpoolFile> spool;
    std::string error;
    auto source = OpenDocument(name, &spool, &error, readLock->readUpTo);
    if (!source) {
        // An interruption can be what made the opening fail, so it is asked about first and
        // reported in place of the error.
        if (Interrupted()) return StopForInterruption("nothing was listed");
        PrintError(error);
        return ExitFailure;
    }
    // The first pass checks the whole document, so that the listing can
    // say at its top whether, and where, it is damaged.
    StopWhenInterrupted silent;
    const ReadSummary check = document::ReadDocument(*source, silent);
    // A pass cut short leaves a summary of only part of the document, which must not become the
    // top line.
    if (Interrupted()) return StopForInterruption("nothing was listed");
    // A file with no readable record at all (not a document, say) has no
    // listing; the JSON still says what is wrong, for scripts that parse it.
    if (check.records == 0 && check.damage && !asJson) {
        PrintError(path + ": " + check.damage->message);
        return ExitFailure;
    }
    const uint64_t findings = asJson ? ListAsJson(path, *source, check) : ListAsText(path, *source, check);
    if (Interrupted()) return StopForInterruption("the listing of " + path + " is incomplete");
    // The results of the single printf calls are not looked at. fflush catches a failure in
    // writing what is still buffered, ferror one from an earlier write, such as a full disk
    // halfway through.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        PrintError("cannot write the listing of " + path + " to standard output");
        return ExitFailure;
    }
    // Damage seen in either pass makes the command fail, even if the other pass found none.
    return findings == 0 && check.findings == 0 ? ExitSuccess : ExitFailure;
}

int RunList(const ListOptions& options) {
    try {
        return List(options.document, options.json, options.waitSeconds);
    } catch (const std::bad_alloc&) {
        // By now the exception has left List, so its source, spool file and read lock are already
        // destroyed when the message is printed.
        std::fflush(stdout);
        PrintError("not enough memory to list " + InputName(options.document));
        return ExitFailure;
    }
}

std::string ListDescription() {
    return "Lists the records of DOC (offset, name, length) and, per image, its\n"
           "size, format fields, colours and bands with their CRC-32 check.\n"
           "Damage is shown at the top, in the image where it is found, and on\n"
           "standard error; the exit status is then 1.";
}

void AddListOptions(CLI::App& command, ListOptions& options) {
    command.description(ListDescription());
    command.add_flag("--json", options.json, "list the document as one JSON document");
    // The 60 in this text is written by hand, while the value comes from DefaultReaderWaitSeconds;
    // change both together.
    AddWaitOption(command, options.waitSeconds,
                  "wait up to SECONDS (default 60) for another process that holds the document");
    command.add_option("DOC", options.document, "the document to list (- for standard input)")
        ->option_text(" ")
        ->required();
}

}  // namespace

std::unique_ptr<CommandOptions> ListCommandLine(CLI::App& command) {
    return OptionsOn<ListOptions, AddListOptions>(command);
}

// The options have to be a ListOptions, the type ListCommandLine sets up and RunList takes.
int ListCommand(const CommandOptions& options) { return RunOn<ListOptions, RunList>(options); }

}  // namespace cli
