// The host's status routine: the filter's progress texts (display kind 6)
// and its messages (display kind 0) arrive here, on the thread of the import
// that sent them.  Each import thread names its own ImportContext, so a
// message is kept for the one failure line of that import, and imports on
// other threads cannot mix into it.
#ifndef TOOLS_CLI_STATUS_DISPLAY_H
#define TOOLS_CLI_STATUS_DISPLAY_H

#include <mutex>
#include <string>

#include "host/host_services.h"

namespace cli {

// Serialises every write to stderr and stdout of the program's threads.
std::mutex& OutputLock();

// How much the program says besides its errors, set once from the command
// line before any work starts.
enum class Verbosity {
    Quiet,    // errors only
    Normal,   // errors, summaries, and progress on a terminal
    Verbose,  // also a line per file and what was loaded
};
struct OutputSettings {
    Verbosity verbosity = Verbosity::Normal;
    bool progressAsked = false;  // progress even when stderr is no terminal
    bool stdoutIsData = false;   // a document, PNG or report goes to stdout
};
void SetOutputSettings(const OutputSettings& settings);
[[nodiscard]] const OutputSettings& CurrentOutputSettings();

// Progress is shown on a terminal, or anywhere when asked for, never when quiet.
[[nodiscard]] bool ShowsProgress();
[[nodiscard]] bool Verbose();
// A summary line ("wrote 3 images to a.vdoc"): on stdout, or on stderr when
// stdout carries data; nothing when quiet.
void PrintSummary(const std::string& line);
// "tiffimport: line" on stderr when verbose.
void PrintDetail(const std::string& line);
// A notice ("x.tif: imported page 1 of 3 ..."): "tiffimport: line" on
// stderr, nothing when quiet, which leaves errors only.
void PrintNotice(const std::string& line);

// Where progress texts of an import go.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void Show(const std::string& source, const std::string& text) = 0;
};

// Progress of one import at a time: on a terminal a transient line that the
// next text or Clear() replaces; elsewhere, when asked for, one plain line
// per text; nothing when progress is not shown.
class LineProgress final : public ProgressSink {
public:
    LineProgress();
    void Show(const std::string& source, const std::string& text) override;
    // Removes a transient line, so that what follows starts on a clean line.
    void Clear();

private:
    bool shown_;
    bool terminal_;
    bool lineShown_ = false;
};

// What the routine learns about one import.
struct ImportContext {
    std::string source;
    ProgressSink* progress = nullptr;  // none: progress texts are dropped
    std::string shownMessage;          // the filter's message(s) of display kind 0
};

// Makes context the current import of this thread while it lives.
class ImportScope {
public:
    explicit ImportScope(ImportContext& context);
    ~ImportScope();
    ImportScope(const ImportScope&) = delete;
    ImportScope& operator=(const ImportScope&) = delete;

private:
    ImportContext* previous_;
};

// Registers the status routine with velmora while any lives.
class StatusRoutineRegistration {
public:
    StatusRoutineRegistration();
    ~StatusRoutineRegistration();
    StatusRoutineRegistration(const StatusRoutineRegistration&) = delete;
    StatusRoutineRegistration& operator=(const StatusRoutineRegistration&) = delete;
};

// The text for a failed import's status: the message the filter showed when
// bit 15 is set, the host's own text otherwise.
[[nodiscard]] std::string FailureText(Status status, const ImportContext& context, HostModule module);

// "0x9D09".
[[nodiscard]] std::string StatusHex(Status status);

}  // namespace cli

#endif
