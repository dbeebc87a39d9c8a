// `tiffimport render [--image N] -o OUT.png DOC`: one image of a document as
// PNG, after checking every band of it against the band directory.
#include <string>
#include <variant>

#include "tools/cli/commands.h"
#include "tools/cli/document_file.h"
#include "tools/cli/document_lock.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/output_checks.h"
#include "tools/cli/png_writer.h"
#include "tools/cli/render_options.h"
#include "tools/document/document_reader.h"
#include "tools/document/image_pixels.h"

namespace cli {

int RunRender(std::vector<std::string> args) {
    auto parsed = ParseRenderOptions(std::move(args));
    if (auto* error = std::get_if<RenderUsageError>(&parsed)) return UsageError(error->message);
    const auto& o = std::get<RenderOptions>(parsed);
    const std::string& path = o.document;
    const std::string& output = o.output;

    if (auto refusal = RefuseOutput(output, InputFiles({path}))) {
        PrintError(*refusal + "; nothing was rendered");
        return ExitFailure;
    }
    if (!o.force && PathExists(output)) {
        PrintError(output + " already exists; use --force to overwrite it");
        return ExitFailure;
    }
    if (auto refusal = RefuseReplacing(output)) {
        PrintError(*refusal + "; nothing was rendered");
        return ExitFailure;
    }
    const auto readLock = OpenForReading(path);
    if (!readLock) return ExitFailure;
    const auto doc = document::ReadDocumentFile(path);
    const auto rebuilt = document::RebuildImage(doc, o.imageNumber - 1);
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
    if (auto moveError = MoveInto(*sibling, output, o.force ? Replace::Allowed : Replace::Never)) {
        (void)RemoveIfPresent(*sibling);
        PrintError("cannot create " + output + ": " + *moveError);
        return ExitFailure;
    }
    return ExitSuccess;
}

}  // namespace cli
