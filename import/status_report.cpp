#include "import/status_report.h"

#include "base/filter_status.h"

namespace {

constexpr uint16_t ProgressTextSize = 128;
constexpr uint16_t MessageSize = 256;

void ShowText(const char* text, uint16_t displayKind) {
    const ShowStatusTextRoutine show = HostGetRoutine(HostRoutineShowStatusText);
    if (show != nullptr) show(text, displayKind);
}

}  // namespace

void ShowProgressText(uint16_t textId) {
    char text[ProgressTextSize];
    // The routine is called whatever the load yields, so the buffer must
    // hold a text even if the host writes none.
    text[0] = '\0';
    static_cast<void>(HostLoadText(nullptr, textId, text, ProgressTextSize - 1));
    ShowText(text, HostDisplayProgress);
}

Status ReportImportStatus(Status status, HostModule module) {
    if (status == 0) return 0;
    const Status code = status & static_cast<Status>(~StatusShownBit);
    if (!HostIsFilterStatus(code)) return code;

    char message[MessageSize];
    message[0] = '\0';
    if (HostLoadText(module, code, message, MessageSize - 1) == 0)
        HostFormatText(message, "#%d:%d", static_cast<int>(code >> 8), static_cast<int>(code & 0xFF));
    ShowText(message, HostDisplayError);
    return code | StatusShownBit;
}
