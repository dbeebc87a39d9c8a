// `--report FILE`: one JSON object per line for each source's outcome, so
// that a batch split over machines or resumed later can be accounted for:
//   {"source":"a.tif","document":"out/a.vdoc","images":1,"status":"imported",
//    "message":"","milliseconds":12,"converted":"LZW","warning":""}
// status is "imported", "failed" or "skipped"; converted says why a page
// went through libtiff, warning what libtiff warned of while decoding it
// (each "page N: ..." when pages were chosen, empty for none).  Lines are
// appended, each in one write whatever its length, so that several runs can
// share one report file (on a pipe shared by several writers, lines up to
// PIPE_BUF bytes).
#ifndef TOOLS_CLI_IMPORT_REPORT_H
#define TOOLS_CLI_IMPORT_REPORT_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace cli {

struct ReportLine {
    std::string source;
    std::string document;
    unsigned images = 0;
    const char* status = "imported";
    std::string message;
    uint64_t milliseconds = 0;
    std::string converted = {};
    std::string warning = {};
    // Every page chosen of the source was imported (the message may still
    // carry a notice); not written to the report.
    bool whole = false;
};

// Adds what is said of one page to a report field: the text itself for a
// source imported as one page, "page N: text" when pages were chosen.
void AddPageNote(std::string& field, uint32_t page, bool pagesChosen, const std::string& text);

// Whole milliseconds since start.
[[nodiscard]] uint64_t ElapsedMilliseconds(std::chrono::steady_clock::time_point start);

[[nodiscard]] std::string ReportLineJson(const ReportLine& line);

// The report of a run; writes nothing when no report was asked for.
class ImportReport {
public:
    ImportReport() = default;
    // Opens FILE for appending ("-": standard output); none with *error set.
    [[nodiscard]] static std::optional<ImportReport> Open(const std::string& path, std::string* error);
    // A report that hands each line to listener, for a caller that acts on
    // an import's outcome.
    [[nodiscard]] static ImportReport Calling(std::function<void(const ReportLine&)> listener);
    // Safe from any thread.  The reason when the line could not be written.
    [[nodiscard]] std::optional<std::string> Write(const ReportLine& line);
    // Whether a line could not be written: the command then fails, its
    // report being part of what it was asked for.
    [[nodiscard]] bool Failed() const;

private:
    struct Closer {
        void operator()(std::FILE* file) const;
    };
    std::string path_;
    std::unique_ptr<std::FILE, Closer> file_;
    std::function<void(const ReportLine&)> listener_;
    std::unique_ptr<std::mutex> lock_ = std::make_unique<std::mutex>();
    bool failed_ = false;  // under lock_
};

}  // namespace cli

#endif
