// What the stages of one import share: the resources held, and how a stage
// tells the sequence to go on or to leave.
#ifndef IMPORT_IMPORT_STAGES_H
#define IMPORT_IMPORT_STAGES_H

#include <cstdint>

#include "host/host_services.h"
#include "base/host_guards.h"
#include "tiff/tiff_info.h"

// Everything one import holds.  Members end in reverse order, so every exit
// releases the colour table, the secondary table, the source, the output,
// and last deletes the temporary file.
struct ImportResources {
    TempFileGuard tempFile;
    FileGuard output;
    FileGuard source;  // the TIFF file, or the temporary file once decoded
    BlockGuard secondaryTable;
    BlockGuard colorTable;
};

// How a stage ends.  Direct exits return the host's status as it came;
// the common exit hands it to ReportImportStatus.  Both release everything.
enum class ExitPath { Continue, Common, Direct };

struct StageResult {
    ExitPath path;
    Status status;
};

[[nodiscard]] inline StageResult Continue() { return {ExitPath::Continue, 0}; }
[[nodiscard]] inline StageResult CommonExit(Status status) { return {ExitPath::Common, status}; }
[[nodiscard]] inline StageResult DirectExit(Status status) { return {ExitPath::Direct, status}; }
// A failing host call leaves directly, success goes on.
[[nodiscard]] inline StageResult DirectOnFailure(Status status) {
    return status != 0 ? DirectExit(status) : Continue();
}

// Expands a compression-2 image into the temporary file, which then
// becomes the source with data offset 0 and photometric interpretation 1.
[[nodiscard]] StageResult RunCompression2Stage(ImportResources& held, TIFFInfo& info, uint32_t* dataOffset);

#endif
