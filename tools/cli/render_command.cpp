// `tiffimport render [--image N] -o OUT.png DOC`: one image of a document as
// PNG, after checking every band of it against the band directory.
#include <string>

#include "tools/cli/arguments.h"
#include "tools/cli/commands.h"
#include "tools/cli/document_file.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/png_writer.h"
#include "tools/document/document_reader.h"
#include "tools/document/image_pixels.h"

namespace cli {

int RunRender(std::vector<std::string> args) {
    unsigned long imageNumber = 1;
    std::string output;
    std::vector<std::string> operands;
    Arguments a(std::move(args));
    while (!a.Done()) {
        bool missing = false;
        if (a.TakeEndOfOptions()) continue;
        if (auto v = a.TakeValue({"-o", "--output"}, &missing)) { output = *v; continue; }
        if (missing) return UsageError("render: -o needs the name of the PNG file");
        if (auto v = a.TakeValue({"--image"}, &missing)) {
            auto n = ParseNumber(*v, 1, 65535);
            if (!n) return UsageError("render: --image needs an image number from 1 on, not '" + *v + "'");
            imageNumber = *n;
            continue;
        }
        if (missing) return UsageError("render: --image needs an image number");
        if (a.AtOption()) return UsageError("render: unknown option '" + a.Peek() + "'");
        operands.push_back(a.TakeOperand());
    }
    if (output.empty()) return UsageError("render: no PNG file given; use -o OUT.png");
    if (operands.size() != 1) return UsageError("render: give exactly one document");
    const std::string& path = operands[0];

    const auto doc = document::ReadDocumentFile(path);
    const auto rebuilt = document::RebuildImage(doc, imageNumber - 1);
    if (!rebuilt.raster) {
        PrintError(path + ": " + rebuilt.problem->message + "; nothing was rendered");
        return ExitFailure;
    }
    // The PNG is written beside its final name and moved there when complete,
    // so a failure never leaves a truncated or half-replaced file.
    std::string error;
    const auto sibling = CreateSiblingTemp(output, &error);
    if (!sibling) {
        PrintError(error);
        return ExitFailure;
    }
    if (auto writeError = WritePng(*sibling, *rebuilt.raster)) {
        (void)RemoveIfPresent(*sibling);
        PrintError("cannot write " + output + ": " + *writeError);
        return ExitFailure;
    }
    if (auto moveError = MoveInto(*sibling, output, Replace::Allowed)) {
        (void)RemoveIfPresent(*sibling);
        PrintError("cannot create " + output + ": " + *moveError);
        return ExitFailure;
    }
    return ExitSuccess;
}

}  // namespace cli
