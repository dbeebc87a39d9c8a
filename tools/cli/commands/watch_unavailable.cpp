// The watch on systems without the folder calls it is built on.
#include "tools/cli/console/exit_status.h"
#include "tools/cli/commands/watch_options.h"

namespace cli {

int RunWatch(const WatchOptions&) {
    PrintError("watch is not available on this system yet; run 'tiffimport import --out-dir' from a scheduled task");
    return ExitFailure;
}

}  // namespace cli
