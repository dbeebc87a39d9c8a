#include "tools/cli/commands/render_options.h"

#include <CLI/CLI.hpp>

#include "tools/cli/commands/number_check.h"

namespace cli {

namespace {

std::string RenderDescription() {
    return "Writes image N of DOC as a PNG file, after checking every band of it.\n"
           "An existing OUT.png is replaced only with --force.";
}

}  // namespace

void AddRenderOptions(CLI::App& c, RenderOptions& o) {
    c.description(RenderDescription());
    c.add_option("-o,--output", o.output, "the PNG file to write (- for standard output)")
        ->option_text("OUT.png")
        ->required();
    // A document can hold more than 65535 images: they are not counted in
    // 16 bits anywhere, only their offsets are 32-bit.
    c.add_option("-i,--image", o.imageNumber, "the image to render, counted from 1 (default 1)")
        ->option_text("N")
        ->check(WholeNumberIn(1, 4294967295u));
    c.add_flag("-f,--force", o.force, "replace an existing OUT.png");
    AddWaitOption(c, o.waitSeconds, "wait up to SECONDS (default 60) for another process that holds the document");
    c.add_option("DOC", o.document, "the document to render from (- for standard input)")->option_text(" ")->required();
}

std::unique_ptr<CommandOptions> RenderCommandLine(CLI::App& command) {
    return OptionsOn<RenderOptions, AddRenderOptions>(command);
}

int RenderCommand(const CommandOptions& options) { return RunOn<RenderOptions, RunRender>(options); }

}  // namespace cli
