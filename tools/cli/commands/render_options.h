// The command line of `tiffimport render`, read the same way whether or not
// the build can render, so that a wrong one is always a usage error.
#ifndef TOOLS_CLI_RENDER_OPTIONS_H
#define TOOLS_CLI_RENDER_OPTIONS_H

#include <string>

#include "tools/cli/commands/command.h"
#include "tools/cli/commands/wait_option.h"

namespace CLI {
class App;
}

namespace cli {

struct RenderOptions : CommandOptions {
    unsigned imageNumber = 1;                         // counted from 1
    unsigned waitSeconds = DefaultReaderWaitSeconds;  // --wait
    std::string output;                               // -o OUT.png ("-": standard output)
    bool force = false;                               // replace an existing OUT.png
    std::string document;                             // "-": standard input
    [[nodiscard]] std::string BinaryOutput() const override { return output; }
};

void AddRenderOptions(CLI::App& command, RenderOptions& options);

[[nodiscard]] int RunRender(const RenderOptions& options);

}  // namespace cli

#endif
