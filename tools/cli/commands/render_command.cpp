// `tiffimport render [--image N] [--force] -o OUT.png DOC`: one image of a document as
// PNG, after checking every band of it against the band directory.  The
// document is read as a stream: checked up to the end of the image, then
// that image's rows read one at a time into the PNG.
#include <new>
#include <string>

#include "tools/cli/documents/document_file.h"
#include "tools/cli/documents/document_input.h"
#include "tools/cli/documents/document_lock.h"
#include "tools/cli/console/exit_status.h"
#include "tools/cli/documents/output_checks.h"
#include "tools/cli/formats/png_writer.h"
#include "tools/cli/commands/render_options.h"
#include "tools/cli/platform/standard_streams.h"
#include "tools/cli/documents/document_writer.h"
#include "tools/cli/platform/temporary_files.h"
#include "tools/document/document_reader.h"
#include "tools/document/image_pixels.h"

namespace cli {

namespace {

constexpr const char* NothingRendered = "nothing was rendered";

// The PNG is made in a private file and then copied out.
int RenderToStandardOutput(const document::Image& image, document::RowReader& rows) {
    std::string error;
    const auto spool = SpoolFile::Create(&error);
    if (!spool) {
        PrintError(error + "; " + NothingRendered);
        return ExitFailure;
    }
    if (auto writeError = WritePng(spool->Path(), image, rows)) {
        if (Interrupted()) return StopForInterruption(NothingRendered);
        PrintError("cannot write the PNG to " + spool->Described() + ": " + *writeError + TempFolderHint("with room") +
                   "; " + NothingRendered);
        return ExitFailure;
    }
    if (auto copyError = CopyToStandardOutput(spool->Path())) {
        if (Interrupted()) return StopForInterruption("the PNG on standard output is incomplete");
        PrintError(*copyError);
        return ExitFailure;
    }
    return ExitSuccess;
}

int Render(const RenderOptions& options) {
    const std::string path = InputName(options.document);
    const std::string& output = options.output;

    if (!IsStandardStream(output)) {
        if (auto refusal = RefuseOutput(output, InputFiles({options.document}))) {
            PrintError(*refusal + "; nothing was rendered");
            return ExitFailure;
        }
        if (!options.force && PathExists(output)) {
            PrintError(output + " already exists; use --force to overwrite it");
            return ExitFailure;
        }
        if (auto refusal = RefuseReplacing(output)) {
            PrintError(*refusal + "; nothing was rendered");
            return ExitFailure;
        }
    }
    const auto readLock = OpenForReading(options.document, options.waitSeconds);
    if (!readLock) return FailedOrInterrupted();  // said why
    std::optional<SpoolFile> spool;
    std::string readError;
    auto source = OpenDocument(options.document, &spool, &readError, readLock->readUpTo);
    if (!source) {
        if (Interrupted()) return StopForInterruption(NothingRendered);
        PrintError(readError + "; " + NothingRendered);
        return ExitFailure;
    }
    const auto found = document::FindImage(*source, options.imageNumber - 1);
    if (Interrupted()) return StopForInterruption(NothingRendered);
    if (!found.image) {
        PrintError(path + ": " + found.problem->message + "; " + NothingRendered);
        return ExitFailure;
    }
    document::RowReader rows(*source, *found.image);
    if (IsStandardStream(output)) return RenderToStandardOutput(*found.image, rows);
    // The PNG is written beside its final name and moved there when complete,
    // so a failure never leaves a truncated or half-replaced file.
    std::string error;
    auto writer = DocumentWriter::Beside({output, {}}, options.force && PathExists(output), &error);
    if (!writer) {
        PrintError(error + "; " + NothingRendered);
        return ExitFailure;
    }
    if (auto writeError = WritePng(writer->Path(), *found.image, rows)) {
        if (Interrupted()) return StopForInterruption(NothingRendered);
        PrintError("cannot write " + output + ": " + *writeError + "; " + NothingRendered);
        return ExitFailure;
    }
    if (Interrupted()) return StopForInterruption(NothingRendered);
    (void)writer->Commit();
    if (auto placeError = writer->PutInPlace()) {
        PrintError(*placeError + "; " + NothingRendered);
        return ExitFailure;
    }
    return ExitSuccess;
}

}  // namespace

int RunRender(const RenderOptions& options) {
    try {
        return Render(options);
    } catch (const std::bad_alloc&) {
        PrintError("not enough memory to render " + InputName(options.document) + "; nothing was rendered");
        return ExitFailure;
    }
}

}  // namespace cli
