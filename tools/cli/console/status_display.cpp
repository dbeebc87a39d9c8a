#include "tools/cli/console/status_display.h"

#include <cstdio>

#include "tools/cli/platform/platform.h"
#include "velmora/velmora.h"

namespace cli {
namespace {

thread_local ImportContext* currentImport = nullptr;
OutputSettings settings;

extern "C" void ShowStatusText(const char* text, uint16_t displayKind) {
    const std::string shown = text != nullptr ? text : "";
    ImportContext* context = currentImport;
    if (context == nullptr) {
        // A text outside any import (none is expected): show it rather than lose it.
        std::lock_guard lock(OutputLock());
        std::fprintf(stderr, "tiffimport: %s\n", shown.c_str());
        return;
    }
    if (displayKind == HostDisplayProgress) {
        if (context->progress != nullptr) context->progress->Show(context->source, shown);
        return;
    }
    // Display kind 0 (and any other): a message for the user, shown once in
    // the import's failure line.
    if (!context->shownMessage.empty()) context->shownMessage += "; ";
    context->shownMessage += shown;
}

}  // namespace

std::mutex& OutputLock() {
    static std::mutex lock;
    return lock;
}

void SetOutputSettings(const OutputSettings& s) { settings = s; }
const OutputSettings& CurrentOutputSettings() { return settings; }

bool ShowsProgress() {
    if (settings.verbosity == Verbosity::Quiet) return false;
    return settings.progressAsked || platform::StderrIsTerminal();
}

bool Verbose() { return settings.verbosity == Verbosity::Verbose; }

void PrintSummary(const std::string& line) {
    if (settings.verbosity == Verbosity::Quiet) return;
    std::lock_guard lock(OutputLock());
    std::FILE* stream = settings.stdoutIsData ? stderr : stdout;
    std::fprintf(stream, "tiffimport: %s\n", line.c_str());
    std::fflush(stream);
}

void PrintDetail(const std::string& line) {
    if (!Verbose()) return;
    std::lock_guard lock(OutputLock());
    std::fprintf(stderr, "tiffimport: %s\n", line.c_str());
}

void PrintNotice(const std::string& line) {
    if (CurrentOutputSettings().verbosity == Verbosity::Quiet) return;
    std::lock_guard lock(OutputLock());
    std::fprintf(stderr, "tiffimport: %s\n", line.c_str());
}

LineProgress::LineProgress() : shown_(ShowsProgress()), terminal_(platform::StderrIsTerminal()) {}

void LineProgress::Show(const std::string& source, const std::string& text) {
    if (!shown_) return;
    std::lock_guard lock(OutputLock());
    if (terminal_) {
        // \r and "erase to end of line" (ECMA-48 EL) replace the previous text.
        std::fprintf(stderr, "\r\033[Ktiffimport: %s: %s", source.c_str(), text.c_str());
        lineShown_ = true;
    } else {
        std::fprintf(stderr, "tiffimport: %s: %s\n", source.c_str(), text.c_str());
    }
    std::fflush(stderr);
}

void LineProgress::Clear() {
    if (!lineShown_) return;
    std::lock_guard lock(OutputLock());
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    lineShown_ = false;
}

ImportScope::ImportScope(ImportContext& context) : previous_(currentImport) { currentImport = &context; }
ImportScope::~ImportScope() { currentImport = previous_; }

namespace {

// Registrations on several threads at once (a watch's jobs, each importing
// as import does): the routine stays until the last one goes.
std::mutex registrationsLock;
unsigned registrations = 0;  // under registrationsLock

}  // namespace

StatusRoutineRegistration::StatusRoutineRegistration() {
    std::lock_guard lock(registrationsLock);
    if (registrations++ == 0) VelmoraSetStatusRoutine(&ShowStatusText);
}

StatusRoutineRegistration::~StatusRoutineRegistration() {
    std::lock_guard lock(registrationsLock);
    if (--registrations == 0) VelmoraSetStatusRoutine(nullptr);
}

std::string FailureText(Status status, const ImportContext& context, HostModule module) {
    if ((status & HostStatusShownBit) != 0 && !context.shownMessage.empty()) return context.shownMessage;
    if (HostIsFilterStatus(status)) {
        // The filter's own code, but its message never reached us (bit 15
        // clear, or no routine call): take it from the module's table.
        char text[256];
        if (HostLoadText(module, status & 0x7FFF, text, sizeof text - 1) != 0) return text;
        return "the import filter's error " + std::to_string((status & 0x7FFF) >> 8) + ":" +
               std::to_string(status & 0xFF);
    }
    return VelmoraStatusText(status);
}

std::string StatusHex(Status status) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(status));
    return text;
}

}  // namespace cli
