/*
 * Describes the render command line to CLI11 and connects it to RunRender. The parser writes
 * straight into the bound RenderOptions fields, so the object must outlive the parse. OUT.png and
 * DOC are required, so a command line without them fails before RunRender is called.
 */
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

// The lower bound of --image protects Render, which subtracts 1 from the unsigned number: 0 would
// wrap around to 4294967295. The upper bound still fits a 32-bit unsigned.
void AddRenderOptions(CLI::App& command, RenderOptions& options) {
    command.description(RenderDescription());
    command.add_option("-o,--output", options.output, "the PNG file to write (- for standard output)")
        ->option_text("OUT.png")
        ->required();
    // A document can hold more than 65535 images: they are not counted in
    // 16 bits anywhere, only their offsets are 32-bit.
    command.add_option("-i,--image", options.imageNumber, "the image to render, counted from 1 (default 1)")
        ->option_text("N")
        ->check(WholeNumberIn(1, 4294967295u));
    command.add_flag("-f,--force", options.force, "replace an existing OUT.png");
    AddWaitOption(command, options.waitSeconds,
                  "wait up to SECONDS (default 60) for another process that holds the document");
    command.add_option("DOC", options.document, "the document to render from (- for standard input)")
        ->option_text(" ")
        ->required();
}

std::unique_ptr<CommandOptions> RenderCommandLine(CLI::App& command) {
    return OptionsOn<RenderOptions, AddRenderOptions>(command);
}

int RenderCommand(const CommandOptions& options) { return RunOn<RenderOptions, RunRender>(options); }

}  // namespace cli
