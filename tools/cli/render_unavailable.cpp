// The render command of a build without libpng (cross builds): every other
// command works, render reports that it cannot (a wrong command line is
// still a usage error, as in every build).
#include <string>
#include <variant>
#include <vector>

#include "tools/cli/commands.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/render_options.h"

namespace cli {

int RunRender(std::vector<std::string> args) {
    const auto parsed = ParseRenderOptions(std::move(args));
    if (const auto* error = std::get_if<RenderUsageError>(&parsed)) return UsageError(error->message);
    PrintError("render is not available: this tiffimport was built without libpng");
    return ExitFailure;
}

}  // namespace cli
