#include "tools/cli/render_options.h"

#include <CLI/CLI.hpp>

namespace cli {

void AddRenderOptions(CLI::App& c, RenderOptions& o) {
    c.add_option("-o,--output", o.output, "the PNG file to write (- for standard output)")
        ->option_text("OUT.png")
        ->required();
    // Image numbers are 16-bit, as the document's image count is.
    c.add_option("-i,--image", o.imageNumber, "the image to render, counted from 1 (default 1)")
        ->option_text("N")
        ->check(CLI::Range(1u, 65535u));
    c.add_option("DOC", o.document, "the document to render from (- for standard input)")
        ->option_text(" ")
        ->required();
}

}  // namespace cli
