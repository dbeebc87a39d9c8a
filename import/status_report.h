// What the user is shown: progress texts of the host, and the filter's own
// failures with the message from the module's string table.
#ifndef IMPORT_STATUS_REPORT_H
#define IMPORT_STATUS_REPORT_H

#include <cstdint>

#include "host/host_services.h"

// Shows host text `textId` as progress (display kind 6).
void ShowProgressText(uint16_t textId);

// The status ImportTIFF returns from its common exit.  0 stays 0.  A host
// status comes back with bit 15 cleared and is not shown.  A status of the
// filter ranges 0x1D and 0x1E is shown with the module's text for it, or
// "#range:number" when it has none, and comes back with bit 15 set.
[[nodiscard]] Status ReportImportStatus(Status status, HostModule module);

#endif
