// The render command of a build without libpng (cross builds): every other
// command works, render reports that it cannot.
#include <string>
#include <vector>

#include "tools/cli/commands.h"
#include "tools/cli/exit_status.h"

namespace cli {

int RunRender(std::vector<std::string> /*args*/) {
    PrintError("render is not available: this tiffimport was built without libpng");
    return ExitFailure;
}

}  // namespace cli
