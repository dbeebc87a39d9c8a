// `tiffimport list [--json] DOC`: the records of a document and, per image,
// its size, format fields, colours and bands with their CRC check.  Damage
// is listed as far as the document could be read, then reported, exit 1.
#include <cstdio>
#include <string>

#include "tools/cli/commands.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/json_writer.h"
#include "tools/cli/list_options.h"
#include "tools/cli/standard_streams.h"
#include "tools/document/document_reader.h"

namespace cli {
namespace {

using document::Band;
using document::Document;
using document::Image;

// Every problem of the document in words, one per line of the report.
std::vector<std::string> Problems(const Document& doc) {
    std::vector<std::string> problems;
    // Damage to the document as a whole comes first, then the images in order, each with its own
    // problem ahead of those of its bands.
    if (doc.damage) problems.push_back(doc.damage->message);
    for (size_t i = 0; i < doc.images.size(); ++i) {
        const Image& image = doc.images[i];
        if (image.problem) problems.push_back("image " + std::to_string(i + 1) + ": " + image.problem->message);
        for (size_t b = 0; b < image.bands.size(); ++b) {
            const Band& band = image.bands[b];
            // A band without a directory entry has no recorded CRC to differ from, so it is not
            // counted as a problem and does not affect the exit status. Numbers in the message
            // count from 1: images[0], bands[2] is "image 1: band 3".
            if (band.hasDirectoryEntry && !band.CrcOk())
                problems.push_back("image " + std::to_string(i + 1) + ": band " + std::to_string(b + 1) +
                                   " (PixelRecord at offset " + std::to_string(band.offset) +
                                   ") is damaged: its CRC-32 differs from the band directory");
        }
    }
    return problems;
}

// The column widths of the heading and of the rows below must be changed together; the crc column
// is 10 wide because 0x and eight hex digits fill it.
void PrintBandsAsText(const Image& image) {
    if (image.bands.empty()) return;
    std::printf("  %4s %10s %8s %11s %11s  %-10s %s\n", "band", "offset", "length", "rows", "bytesPerRow", "crc",
                "check");
    for (size_t b = 0; b < image.bands.size(); ++b) {
        const Band& band = image.bands[b];
        // First row and row count, not a range: a band of 8 rows that starts at row 16 shows as
        // 16+8.
        const std::string rows = std::to_string(band.firstRow) + "+" + std::to_string(band.rows);
        // The directory entry is tested first, since CrcOk() means something only when there is a
        // recorded value to compare with.
        const char* check = !band.hasDirectoryEntry ? "no entry" : band.CrcOk() ? "ok" : "DAMAGED";
        std::printf("  %4zu %10u %8u %11s %11u  0x%08X %s\n", b + 1, band.offset, band.length, rows.c_str(),
                    band.bytesPerRow, band.crc, check);
    }
}

// Prints whatever was read, damaged or not; what is wrong is reported afterwards by RunList, apart
// from the DAMAGED mark in the band table.
void PrintAsText(const std::string& path, const Document& doc) {
    std::printf("%s: %zu bytes, %zu records, %zu %s\n", path.c_str(), doc.bytes.size(), doc.records.size(),
                doc.images.size(), doc.images.size() == 1 ? "image" : "images");
    std::printf("\n%10s %8s  %s\n", "offset", "length", "record");
    for (const auto& r : doc.records)
        std::printf("%10u %8u  %s (%u)\n", r.offset, r.length, document::RecordName(r.signature), r.signature);
    for (size_t i = 0; i < doc.images.size(); ++i) {
        const Image& image = doc.images[i];
        const auto& h = image.header;
        std::printf("\nimage %zu: GraphicRecord at offset %u\n", i + 1, image.graphicOffset);
        // Without a header there are no sizes or format fields to show, so such an image gets its
        // heading line only and its bands are left out too.
        if (!image.headerOffset) continue;
        std::printf("  %u x %u pixels, %s: bitsPerPixel %u, samplesPerPixel %u, bitsPerSample %u\n", h.width,
                    h.height, document::PixelFormatName(image.format), h.bitsPerPixel, h.samplesPerPixel,
                    h.bitsPerSample);
        std::printf("  conversion count %u, colour count %u, secondary count %u\n", h.conversionCount, h.colorCount,
                    h.secondaryCount);
        PrintBandsAsText(image);
    }
}

// Writes null for an absent value, so that the key is still there and absence cannot be mistaken
// for offset 0. The caller must have written the key already.
void OptionalNumber(JsonWriter& json, const std::optional<uint32_t>& value) {
    if (value) json.Number(*value);
    else json.Null();
}

// Carries the same facts as a row of the text table, but the CRC is a decimal number here:
// 0x000000FF in the table is 255.
void BandAsJson(JsonWriter& json, const Band& band) {
    json.BeginObject();
    json.Key("offset").Number(band.offset).Key("length").Number(band.length);
    json.Key("firstRow").Number(band.firstRow).Key("rows").Number(band.rows);
    json.Key("bytesPerRow").Number(band.bytesPerRow).Key("crc").Number(band.crc);
    json.Key("crcOk");
    // Three outcomes: true, false, or null when the directory has no entry for the band, which the
    // text form shows as "no entry".
    if (band.hasDirectoryEntry) json.Bool(band.CrcOk());
    else json.Null();
    json.EndObject();
}

// The header fields and bands are written even when headerOffset is null, unlike in the text form,
// so each image object has the same keys. A reader should look at headerOffset before using them.
void ImageAsJson(JsonWriter& json, size_t index, const Image& image) {
    const auto& h = image.header;
    json.BeginObject();
    // Counted from 1, to agree with the text form and the problem messages.
    json.Key("index").Number(index + 1).Key("graphicOffset").Number(image.graphicOffset);
    json.Key("headerOffset");
    OptionalNumber(json, image.headerOffset);
    json.Key("width").Number(h.width).Key("height").Number(h.height);
    json.Key("format").String(document::PixelFormatName(image.format));
    json.Key("bitsPerPixel").Number(h.bitsPerPixel).Key("samplesPerPixel").Number(h.samplesPerPixel);
    json.Key("bitsPerSample").Number(h.bitsPerSample).Key("conversionCount").Number(h.conversionCount);
    json.Key("colorCount").Number(h.colorCount).Key("secondaryCount").Number(h.secondaryCount);
    json.Key("colorTableOffset");
    OptionalNumber(json, image.colorTableOffset);
    json.Key("directoryOffset");
    OptionalNumber(json, image.directoryOffset);
    json.Key("bands").BeginArray();
    for (const Band& band : image.bands) BandAsJson(json, band);
    json.EndArray();
    json.Key("problem");
    if (image.problem) json.String(image.problem->message);
    else json.Null();
    json.EndObject();
}

void PrintAsJson(const std::string& path, const Document& doc) {
    // Made without a file, so the writer keeps the whole text in memory until the single printf at
    // the end.
    JsonWriter json;
    json.BeginObject();
    json.Key("document").String(path).Key("size").Number(doc.bytes.size());
    json.Key("records").BeginArray();
    for (const auto& r : doc.records) {
        json.BeginObject().Key("offset").Number(r.offset).Key("name").String(document::RecordName(r.signature));
        json.Key("signature").Number(r.signature).Key("length").Number(r.length).EndObject();
    }
    json.EndArray();
    json.Key("images").BeginArray();
    for (size_t i = 0; i < doc.images.size(); ++i) ImageAsJson(json, i, doc.images[i]);
    json.EndArray();
    json.Key("damage");
    // Only damage to the document goes here; an image's problem is in its own object, and a failed
    // band check shows as a false crcOk.
    if (doc.damage) json.String(doc.damage->message);
    else json.Null();
    json.EndObject();
    std::printf("%s\n", json.Text().c_str());
}

}  // namespace

// Reads the document, prints the listing to standard output, then reports the problems one by one.
// Any problem makes the exit status a failure, even though the listing was printed.
int RunList(const ListOptions& o) {
    const bool asJson = o.json;
    const std::string path = InputName(o.document);
    std::string error;
    // Only standard input is read here. For a named file the empty vector still makes a filled
    // optional, so the test below passes and ReadDocumentFile does the reading.
    auto bytes = IsStandardStream(o.document) ? ReadWhole(o.document, &error) : std::vector<uint8_t>();
    if (!bytes) {
        PrintError(error);
        return ExitFailure;
    }
    const Document doc = IsStandardStream(o.document) ? document::ParseDocument(std::move(*bytes))
                                                      : document::ReadDocumentFile(o.document);
    // With damage and not one record there is nothing to list, so only the error is printed, with
    // --json too. If some records were read, the listing goes ahead and the damage is reported
    // after it.
    if (doc.records.empty() && doc.damage) {
        PrintError(path + ": " + doc.damage->message);
        return ExitFailure;
    }
    if (asJson) PrintAsJson(path, doc);
    else PrintAsText(path, doc);
    const auto problems = Problems(doc);
    // Pushes out the buffered listing before the problems are printed, so that it comes first when
    // both streams end up in the same place.
    std::fflush(stdout);
    for (const auto& problem : problems) PrintError(path + ": " + problem);
    return problems.empty() ? ExitSuccess : ExitFailure;
}

}  // namespace cli
