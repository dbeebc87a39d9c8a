#include "tools/cli/render_options.h"

#include "tools/cli/arguments.h"

namespace cli {

std::variant<RenderOptions, RenderUsageError> ParseRenderOptions(std::vector<std::string> args) {
    RenderOptions o;
    std::vector<std::string> operands;
    Arguments a(std::move(args));
    while (!a.Done()) {
        bool missing = false;
        if (a.TakeEndOfOptions()) continue;
        if (a.TakeFlag({"--force", "-f"})) { o.force = true; continue; }
        if (auto v = a.TakeValue({"-o", "--output"}, &missing)) { o.output = *v; continue; }
        if (missing) return RenderUsageError{"render: -o needs the name of the PNG file"};
        if (auto v = a.TakeValue({"--image"}, &missing)) {
            auto n = ParseNumber(*v, 1, 65535);
            if (!n) return RenderUsageError{"render: --image needs an image number from 1 on, not '" + *v + "'"};
            o.imageNumber = *n;
            continue;
        }
        if (missing) return RenderUsageError{"render: --image needs an image number"};
        if (a.AtOption()) return RenderUsageError{"render: unknown option '" + a.Peek() + "'"};
        operands.push_back(a.TakeOperand());
    }
    if (o.output.empty()) return RenderUsageError{"render: no PNG file given; use -o OUT.png"};
    if (operands.size() != 1) return RenderUsageError{"render: give exactly one document"};
    o.document = operands[0];
    return o;
}

}  // namespace cli
