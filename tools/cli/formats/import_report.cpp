/*
 * Delivers each source's outcome as a JSON line to a file or standard output, or as a call to a
 * listener. Open sets file_, Calling sets listener_, and Write serves whichever is there; a
 * default report has neither, so Write does nothing. One mutex orders the lines and guards
 * failed_.
 */
#include "tools/cli/formats/import_report.h"

#include <cerrno>
#include <cstring>

#include "tools/cli/formats/json_writer.h"
#include "tools/cli/platform/platform.h"
#include "tools/cli/platform/standard_streams.h"

namespace cli {

// The steady clock never runs backwards, so the cast to unsigned is sound; 1.9 ms counts as 1.
uint64_t ElapsedMilliseconds(std::chrono::steady_clock::time_point start) {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// With pages chosen, notes gather as "page 2: LZW; page 5: LZW"; otherwise a later text replaces
// the earlier one.
void AddPageNote(std::string& field, uint32_t page, bool pagesChosen, const std::string& text) {
    if (text.empty()) return;
    if (!pagesChosen) {
        field = text;
        return;
    }
    field += (field.empty() ? "page " : "; page ") + std::to_string(page) + ": " + text;
}

std::string ReportLineJson(const ReportLine& line) {
    JsonWriter json;
    json.BeginObject();
    json.Key("source").String(line.source).Key("document").String(line.document);
    json.Key("images").Number(line.images).Key("status").String(line.status);
    json.Key("message").String(line.message).Key("milliseconds").Number(line.milliseconds);
    json.Key("converted").String(line.converted).Key("warning").String(line.warning);
    json.EndObject();
    return json.Text() + "\n";
}

void ImportReport::Closer::operator()(std::FILE* file) const {
    // Standard output is only borrowed, and the rest of the process may still write to it.
    if (file != stdout) std::fclose(file);
}

std::optional<ImportReport> ImportReport::Open(const std::string& path, std::string* error) {
    ImportReport report;
    report.path_ = IsStandardStream(path) ? "standard output" : path;
    // Never through a link planted at its name, nor into a device.
    std::string why;
    report.file_.reset(IsStandardStream(path) ? stdout : platform::OpenForAppending(path, &why));
    if (!report.file_) {
        *error = "cannot open the report " + path + ": " + why;
        return std::nullopt;
    }
    return report;
}

ImportReport ImportReport::Calling(std::function<void(const ReportLine&)> listener) {
    ImportReport report;
    report.listener_ = std::move(listener);
    return report;
}

std::optional<std::string> ImportReport::Write(const ReportLine& line) {
    if (listener_) {
        // The listener runs with the lock held, so it must not call Write or Failed on this
        // report: the mutex is not recursive.
        std::lock_guard guard(*lock_);
        listener_(line);
    }
    if (!file_) return std::nullopt;
    const std::string text = ReportLineJson(line);
    std::lock_guard guard(*lock_);
    // Each line in one write past the stream's buffer, which would cut a
    // line longer than itself in two, so that the lines of runs appending
    // to one report never interleave.
    if (auto error = platform::WriteAtOnce(file_.get(), text)) {
        // Stays set even if later lines succeed, since the report already lacks one.
        failed_ = true;
        return "cannot write the report " + path_ + ": " + *error;
    }
    return std::nullopt;
}

bool ImportReport::Failed() const {
    // Other threads may be in Write, which sets failed_ under this lock.
    std::lock_guard guard(*lock_);
    return failed_;
}

}  // namespace cli
