// The command line of `tiffimport render`, read the same way whether or not
// the build can render, so that a wrong one is always a usage error.
#ifndef TOOLS_CLI_RENDER_OPTIONS_H
#define TOOLS_CLI_RENDER_OPTIONS_H

#include <string>
#include <variant>
#include <vector>

namespace cli {

struct RenderOptions {
    unsigned long imageNumber = 1;  // counted from 1
    std::string output;             // -o OUT.png
    bool force = false;             // replace an existing OUT.png
    std::string document;
};

struct RenderUsageError {
    std::string message;
};

[[nodiscard]] std::variant<RenderOptions, RenderUsageError> ParseRenderOptions(std::vector<std::string> args);

}  // namespace cli

#endif
