// `tiffimport info [--json] SOURCE...`: every page of each TIFF file, what
// its directory says, and what importing it would do.  The filter itself
// decides: each page is imported, as the import would import it, into a
// private scratch document that keeps none of its bytes (velmora's
// discarding output).
#include <cstdio>
#include <optional>
#include <string>
#include <vector>
#if defined(__GLIBC__)  // known once a C library header is in
#include <malloc.h>
#endif

#include "tools/cli/console/exit_status.h"
#include "tools/cli/documents/document_writer.h"
#include "tools/cli/pages/failure_cause.h"
#include "tools/cli/pages/filter_module.h"
#include "tools/cli/commands/info_options.h"
#include "tools/cli/formats/json_writer.h"
#include "tools/cli/pages/page_source.h"
#include "tools/cli/platform/input_check.h"
#include "tools/cli/platform/standard_streams.h"
#include "tools/cli/console/status_display.h"
#include "tools/cli/platform/temporary_files.h"
#include "tools/convert/tiff_codes.h"
#include "velmora/velmora.h"

namespace cli {
namespace {

// As TIFF 6.0 and the technical notes name the value.
std::string NameOrNumber(const char* name, uint16_t value) {
    return name != nullptr ? name : "unknown (" + std::to_string(value) + ")";
}

std::string PhotometricText(uint16_t value) {
    return value == 0xFFFF ? "absent" : NameOrNumber(tiffcodes::PhotometricName(value), value);
}

std::string CompressionText(uint16_t value) { return NameOrNumber(tiffcodes::CompressionName(value), value); }

// What importing a page would do.
struct Verdict {
    bool imports = false;
    std::string converted = {};  // why it imports through libtiff; empty when it imports as it is
    std::string warning = {};    // libtiff's warning while decoding it
    std::string message = {};    // the filter's refusal, when refused as it is
    std::string status = {};     // "0x9D09", when refused as it is
    std::string note = {};       // why conversion did not help, when refused ("; converting it ... failed: ...")
    // Not the page's fault: the scratch document or the filter's temporary
    // file could not be written; the command stops with this message.
    std::optional<std::string> scratchFailure = {};
};

class Judge {
public:
    Judge(const FilterModule& filter, DocumentWriter& scratch) : filter_(filter), scratch_(scratch) {}

    // The page of the file at path, which messages call name, as the
    // import with conversion would treat it.
    Verdict Of(const std::string& path, const std::string& name, const PageChain& chain, uint32_t page) {
        std::string error;
        const auto pageSource = PageSource::Open(path, chain, page, &error);
        if (!pageSource) return {false, "", "", error, ""};
        const PageRequest request{path, pageSource->FilterName(), page, name, name, {true, false}, nullptr};
        const PageWritten written = scratch_.ImportPage(filter_, request);
        if (written.outputSide && IsTooLargeForAnyDocument(written.page.status))
            return {false, "", "", StatusTextOf(written.page.status), StatusHex(written.page.status)};
        if (written.outputSide) return ScratchFailure(name, written.page.status);
        if (written.asIsStatus == 0) return {true};
        const std::string asIsStatus = StatusHex(written.asIsStatus);
        if (written.Ok()) return {true, written.page.converted, written.page.warning, written.asIsMessage, asIsStatus};
        return {false, "", "", written.asIsMessage, asIsStatus, written.page.note};
    }

private:
    // The scratch document is empty when each page begins, so a page whose
    // records would pass 4 GiB fits no document: that is the page's verdict,
    // which no folder with room would change.
    static bool IsTooLargeForAnyDocument(Status status) { return (status & 0x7FFF) == VelmoraOutputTooLarge; }

    static Verdict ScratchFailure(const std::string& name, Status status) {
        Verdict failed;
        failed.scratchFailure = "cannot judge the pages of " + name + ": the scratch document or a temporary file in " +
                                DescribedTempFolder() + " cannot be written: " + StatusTextOf(status) + " (status " +
                                StatusHex(status) + ")" + TempFolderHint("with room");
        return failed;
    }

    const FilterModule& filter_;
    DocumentWriter& scratch_;
};

// Each page's import frees what it took (velmora's 64 KiB file buffers,
// the filter's tables, a converted page of up to 4 MiB), and glibc gave the
// freed top of the heap back to the system after every page and mapped
// blocks of 128 KiB and more anew each time, so that the next page faulted
// the same memory in again: 3,709 page faults for 100 uncompressed A4
// pages, 542 with up to 32 MiB kept between pages.
void KeepFreedMemoryBetweenPages() {
#if defined(__GLIBC__)
    constexpr int kKeptBytes = 32 << 20;
    (void)mallopt(M_TRIM_THRESHOLD, kKeptBytes);
    (void)mallopt(M_MMAP_THRESHOLD, kKeptBytes);
#endif
}

const char* OutcomeName(const Verdict& v) {
    return !v.converted.empty() ? "imports through libtiff" : v.imports ? "imports" : "refused";
}

std::string VerdictText(const Verdict& v) {
    if (!v.converted.empty())
        return std::string(OutcomeName(v)) + " (" + v.converted + "; as it is: " + v.message + ", status " + v.status +
               ")" + (v.warning.empty() ? "" : ", with libtiff's warning: " + v.warning);
    return v.imports ? OutcomeName(v)
                     : "refused: " + v.message + (v.status.empty() ? "" : " (status " + v.status + ")") + v.note;
}

std::string LayoutText(const PageFacts& p) {
    const char* unit = p.tiled ? " tile" : " strip";
    return std::to_string(p.stripsOrTiles) + unit + (p.stripsOrTiles == 1 ? "" : "s");
}

void PrintPageAsText(uint32_t number, const PageFacts* p, const Verdict& verdict) {
    if (p == nullptr) {
        std::printf("  page %u: directory not read: %s\n", number, VerdictText(verdict).c_str());
        return;
    }
    std::printf("  page %u: %u x %u, %u bit%s x %u sample%s, %s, compression %s, fill order %u, %s: %s\n", number,
                p->width, p->height, p->bitsPerSample, p->bitsPerSample == 1 ? "" : "s", p->samplesPerPixel,
                p->samplesPerPixel == 1 ? "" : "s", PhotometricText(p->photometric).c_str(),
                CompressionText(p->compression).c_str(), p->fillOrder, LayoutText(*p).c_str(),
                VerdictText(verdict).c_str());
}

void PageAsJson(JsonWriter& json, uint32_t number, const PageFacts* p, const Verdict& verdict) {
    json.BeginObject().Key("page").Number(number);
    if (p != nullptr) {
        json.Key("directoryOffset").Number(p->directoryOffset);
        json.Key("width").Number(p->width).Key("height").Number(p->height);
        json.Key("bitsPerSample").Number(p->bitsPerSample).Key("samplesPerPixel").Number(p->samplesPerPixel);
        json.Key("photometric");
        if (p->photometric == 0xFFFF)
            json.Null();
        else
            json.Number(p->photometric);
        json.Key("photometricName").String(PhotometricText(p->photometric));
        json.Key("compression").Number(p->compression);
        json.Key("compressionName").String(CompressionText(p->compression));
        json.Key("fillOrder").Number(p->fillOrder).Key("planarConfiguration").Number(p->planarConfiguration);
        json.Key("layout").String(p->tiled ? "tiles" : "strips").Key("pieces").Number(p->stripsOrTiles);
    }
    json.Key("import").BeginObject().Key("outcome").String(OutcomeName(verdict));
    json.Key("message");  // the filter's refusal, also when the page imports through libtiff
    if (verdict.imports && verdict.converted.empty())
        json.Null();
    else
        json.String(verdict.message);
    json.Key("status");
    if (verdict.status.empty())
        json.Null();
    else
        json.String(verdict.status);
    json.Key("converted");
    if (verdict.converted.empty())
        json.Null();
    else
        json.String(verdict.converted);
    json.Key("warning");
    if (verdict.warning.empty())
        json.Null();
    else
        json.String(verdict.warning);
    json.Key("note");  // what the failure line of the import adds
    if (verdict.note.empty())
        json.Null();
    else
        json.String(verdict.note);
    json.EndObject().EndObject();
}

// How a source's listing ended.
enum class Described { Listed, Unreadable, Stopped };

// Lists one source: Unreadable when it is no TIFF file that can be read,
// Stopped when the scratch space failed (said) or an interruption came.  A
// broken directory chain is listed up to the break and said on stderr, as
// the import of its pages goes on up to it.
Described Describe(const std::string& given, Judge& judge, JsonWriter* json) {
    // "-" and other streams are read whole into a spool file first, as the
    // import reads them.
    const std::string source = InputName(given);
    if (auto refusal = RefuseInputFile(given)) {
        PrintError(*refusal);
        return Described::Unreadable;
    }
    std::optional<SpoolFile> spool;
    std::string error;
    const auto readable = ReadableSource(given, &spool, &error);
    if (!readable) {
        PrintError(source + ": " + error);
        return Interrupted() ? Described::Stopped : Described::Unreadable;
    }
    const auto chain = ReadPageChain(*readable, &error);
    if (!chain) {
        PrintError(error);
        return Described::Unreadable;
    }
    const size_t count = chain->pages.size();
    if (json != nullptr) {
        json->BeginObject().Key("file").String(source).Key("byteOrder").String(chain->bigEndian ? "MM" : "II");
        json->Key("bigTiff").Bool(chain->bigTiff).Key("pages").BeginArray();
    } else {
        const std::string pages = std::to_string(count) + (count == 1 ? " page" : " pages");
        std::printf("%s: %s, %s\n", source.c_str(), chain->bigEndian ? "big-endian (MM)" : "little-endian (II)",
                    !chain->bigTiff ? pages.c_str()
                    : count == 0    ? "BigTIFF, pages not listed"
                                    : ("BigTIFF, " + pages).c_str());
    }
    // Without a directory the filter still says what it makes of the file.
    const size_t listed = count == 0 ? 1 : count;
    for (uint32_t number = 1; number <= listed; ++number) {
        const PageFacts* facts = count == 0 ? nullptr : &chain->pages[number - 1];
        const Verdict verdict = judge.Of(*readable, source, *chain, number);
        if (Interrupted()) return Described::Stopped;
        if (verdict.scratchFailure) {
            std::fflush(stdout);
            PrintError(*verdict.scratchFailure);
            return Described::Stopped;
        }
        if (json != nullptr)
            PageAsJson(*json, number, facts, verdict);
        else
            PrintPageAsText(number, facts, verdict);
    }
    if (json != nullptr) {
        json->EndArray().Key("brokenAt");
        if (chain->brokenAt)
            json->String(*chain->brokenAt);
        else
            json->Null();
        json->EndObject();
    }
    if (chain->brokenAt) {
        std::fflush(stdout);
        PrintError(source + ": its directory chain breaks after " + std::to_string(count) +
                   (count == 1 ? " page: " : " pages: ") + *chain->brokenAt);
    }
    return Described::Listed;
}

}  // namespace

int RunInfo(const InfoOptions& given) {
    const InfoOptions* options = &given;
    const auto filter = LoadFilterOrSayWhy(options->modulePath);
    if (!filter) return ExitFailure;
    std::string error;
    auto scratch = DocumentWriter::Scratch(&error);
    if (!scratch) {
        PrintError(error);
        return ExitFailure;
    }
    StatusRoutineRegistration routine;
    KeepFreedMemoryBetweenPages();
    Judge judge(*filter, *scratch);
    JsonWriter json;
    if (options->json) json.BeginObject().Key("files").BeginArray();
    bool allRead = true;
    for (const std::string& source : options->sources) {
        if (Interrupted()) break;
        const Described described = Describe(source, judge, options->json ? &json : nullptr);
        if (described == Described::Stopped && !Interrupted()) return ExitFailure;
        allRead = described == Described::Listed && allRead;
    }
    if (Interrupted()) return StopForInterruption("the listing is incomplete");
    if (options->json) {
        json.EndArray().EndObject();
        std::printf("%s\n", json.Text().c_str());
    }
    return allRead ? ExitSuccess : ExitFailure;
}

}  // namespace cli
