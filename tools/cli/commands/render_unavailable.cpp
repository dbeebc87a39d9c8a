// The render command of a build without libpng: every other
// command works, render reports that it cannot (a wrong command line is
// still a usage error, as in every build).
#include "tools/cli/console/found_libraries.h"
#include "tools/cli/console/exit_status.h"
#include "tools/cli/commands/render_options.h"

namespace cli {

int RunRender(const RenderOptions&) {
    PrintError("render is not available: this tiffimport was built without libpng");
    return ExitFailure;
}

std::string DescribeLibpng() { return "libpng: not built in (this tiffimport was built without libpng)"; }

}  // namespace cli
