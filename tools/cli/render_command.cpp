// `tiffimport render [--image N] -o OUT.png DOC`: one image of a document as
// PNG, after checking every band of it against the band directory.
#include <new>
#include <string>
#include <variant>

#include "tools/cli/commands.h"
#include "tools/cli/document_file.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/png_writer.h"
#include "tools/cli/render_options.h"
#include "tools/document/byte_source.h"
#include "tools/document/document_reader.h"
#include "tools/document/image_pixels.h"

namespace cli {

namespace {

int Render(const RenderOptions& o) {
    const std::string& path = o.document;
    const std::string& output = o.output;

    // The document is read as a stream: checked up to the end of the image,
    // then that image's rows read one at a time into the PNG.
    std::string openError;
    auto source = document::FileSource::Open(path, &openError);
    if (!source) {
        PrintError("cannot read " + path + ": " + openError + "; nothing was rendered");
        return ExitFailure;
    }
    const auto found = document::FindImage(*source, o.imageNumber - 1);
    if (!found.image) {
        PrintError(path + ": " + found.problem->message + "; nothing was rendered");
        return ExitFailure;
    }
    document::RowReader rows(*source, *found.image);
    // The PNG is written beside its final name and moved there when complete,
    // so a failure never leaves a truncated or half-replaced file.
    std::string error;
    const auto sibling = CreateSiblingTemp(output, &error);
    if (!sibling) {
        PrintError(error);
        return ExitFailure;
    }
    if (auto writeError = WritePng(*sibling, *found.image, rows)) {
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

}  // namespace

int RunRender(std::vector<std::string> args) {
    auto parsed = ParseRenderOptions(std::move(args));
    if (auto* error = std::get_if<RenderUsageError>(&parsed)) return UsageError(error->message);
    const auto& o = std::get<RenderOptions>(parsed);
    try {
        return Render(o);
    } catch (const std::bad_alloc&) {
        PrintError("not enough memory to render " + o.document + "; nothing was rendered");
        return ExitFailure;
    }
}

}  // namespace cli
