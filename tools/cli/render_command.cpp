// `tiffimport render [--image N] -o OUT.png DOC`: one image of a document as
// PNG, after checking every band of it against the band directory.
#include <string>

#include "tools/cli/commands.h"
#include "tools/cli/document_file.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/png_writer.h"
#include "tools/cli/render_options.h"
#include "tools/cli/standard_streams.h"
#include "tools/document/document_reader.h"
#include "tools/document/image_pixels.h"

namespace cli {

namespace {

document::Document ReadDocument(const std::string& name, std::string* error) {
    if (!IsStandardStream(name)) return document::ReadDocumentFile(name);
    auto bytes = ReadWhole(name, error);
    return bytes ? document::ParseDocument(std::move(*bytes)) : document::Document{};
}

// The PNG is made in a private file and then copied out.
int RenderToStandardOutput(const document::Raster& raster) {
    std::string error;
    const auto spool = SpoolFile::Create(&error);
    if (!spool) {
        PrintError(error);
        return ExitFailure;
    }
    if (auto writeError = WritePng(spool->Path(), raster)) {
        PrintError("cannot write the PNG: " + *writeError);
        return ExitFailure;
    }
    if (auto copyError = CopyToStandardOutput(spool->Path())) {
        PrintError(*copyError);
        return ExitFailure;
    }
    return ExitSuccess;
}

}  // namespace

int RunRender(const RenderOptions& o) {
    const std::string path = InputName(o.document);
    const std::string& output = o.output;

    std::string readError;
    const auto doc = ReadDocument(o.document, &readError);
    if (!readError.empty()) {
        PrintError(readError);
        return ExitFailure;
    }
    const auto rebuilt = document::RebuildImage(doc, o.imageNumber - 1);
    if (!rebuilt.raster) {
        PrintError(path + ": " + rebuilt.problem->message + "; nothing was rendered");
        return ExitFailure;
    }
    if (IsStandardStream(output)) return RenderToStandardOutput(*rebuilt.raster);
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
