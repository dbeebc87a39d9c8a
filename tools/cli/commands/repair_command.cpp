// `tiffimport repair DOC -o FIXED`: the longest run of consecutive complete
// images of a damaged document, copied into a new document FIXED; what was
// dropped, and why, is said.  DOC itself is never changed, and FIXED appears
// only once it is written in full and has passed the same check as any
// document that is appended to.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <CLI/CLI.hpp>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "tools/cli/documents/document_file.h"
#include "tools/cli/documents/document_input.h"
#include "tools/cli/documents/document_lock.h"
#include "tools/cli/commands/command.h"
#include "tools/cli/commands/wait_option.h"
#include "tools/cli/console/exit_status.h"
#include "tools/cli/platform/platform.h"
#include "tools/cli/platform/standard_streams.h"
#include "tools/cli/documents/document_writer.h"
#include "tools/cli/platform/temporary_files.h"
#include "tools/cli/console/status_display.h"
#include "tools/document/byte_source.h"
#include "tools/document/document_check.h"
#include "tools/document/document_reader.h"
#include "tools/document/document_repair.h"

namespace cli {
namespace {

struct RepairOptions : CommandOptions {
    std::string output;                               // -o FIXED ("-": standard output)
    unsigned waitSeconds = DefaultReaderWaitSeconds;  // --wait
    std::string document;                             // "-": standard input
    [[nodiscard]] std::string BinaryOutput() const override { return output; }
};

using document::Finding;
using document::ImageRun;
using document::RepairPlan;

// Both ends are counted from 1 and included: (3, 3) gives "image 3", (1, 3) gives "images 1 to 3".
// The caller makes sure that from is not above to.
std::string Images(uint64_t from, uint64_t to) {
    return from == to ? "image " + std::to_string(from)
                      : "images " + std::to_string(from) + " to " + std::to_string(to);
}

// Prints damage while PlanRepair is still walking the document, so the findings come out before
// any summary. Found returns true to let the walk go on to later damage.
class FindingPrinter final : public document::DocumentVisitor {
public:
    explicit FindingPrinter(const std::string& path) : path_(path) {}
    bool Found(const Finding& f) override {
        PrintError(path_ + ": " + document::Described(f));
        return true;
    }
    // The check of a large document stops at the next image when interrupted.
    bool OnImage(size_t /*index*/, const document::Image& /*image*/) override { return !Interrupted(); }

private:
    // Held by reference: the string must outlive the printer, as the local path in Repair does.
    const std::string& path_;
};

// Pushes the data through both buffers, first the one of stdio and then the one of the system, and
// reports whether every step worked.
bool SyncAndClose(FILE* file) {
    bool ok = std::fflush(file) == 0;
#if defined(_WIN32)
    ok = ok && ::_commit(::_fileno(file)) == 0;
#else
    ok = ok && ::fsync(::fileno(file)) == 0;
#endif
    // fclose stands left of && so that it runs even when an earlier step failed; the other way
    // round the file would stay open.
    return std::fclose(file) == 0 && ok;
}

constexpr const char* NothingWritten = "nothing was written";

// Writes the run into the file at path (named `written` in messages, with
// hint after the reason) and checks it; on failure says why and returns
// false.
bool WriteChecked(document::ByteSource& source, const ImageRun& run, const std::string& path,
                  const std::string& written, const std::string& hint = {}) {
    std::string why;
    FILE* file = platform::OpenMadeFile(path, &why);
    if (file == nullptr) {
        PrintError("cannot write " + written + ": " + why + hint + "; " + NothingWritten);
        return false;
    }
    // The callback returns nothing to continue and a text to stop. The text "interrupted" is not
    // meant for the user: the Interrupted() test after closing returns before any message is
    // printed.
    auto writeError =
        document::WriteRun(source, run, [file](std::span<const uint8_t> bytes) -> std::optional<std::string> {
            if (Interrupted()) return "interrupted";
            if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) return platform::ErrorText(errno);
            return std::nullopt;
        });
    // SyncAndClose comes first in the condition because the file has to be closed after a failed
    // write as well. An earlier write error is kept, being closer to the cause.
    if (!SyncAndClose(file) && !writeError) writeError = platform::ErrorText(errno);
    if (Interrupted()) return false;
    if (!writeError) {
        // The check gets the path, not the open file, so it has to follow the close: before that,
        // part of the copy could still sit in the stdio buffer.
        if (auto damage = document::CheckDocumentFile(path))
            writeError = "the copy does not pass the document check (" + damage->message + ")";
    }
    if (writeError) PrintError("cannot write " + written + ": " + *writeError + hint + "; " + NothingWritten);
    return !writeError;
}

// The checked copy in place: beside output and moved there, never over an
// existing file; or spooled and copied to standard output.
bool WriteRepaired(document::ByteSource& source, const ImageRun& run, const std::string& output) {
    std::string error;
    if (IsStandardStream(output)) {
        // The copy is completed and checked in the spool first, so a run that fails the check
        // sends nothing to standard output.
        const auto spool = SpoolFile::Create(&error);
        if (!spool) {
            PrintError(error + "; " + NothingWritten);
            return false;
        }
        // The spool is what is written first: a full temporary folder is
        // named as such, not as standard output.
        if (!WriteChecked(source, run, spool->Path(), spool->Described(), TempFolderHint("with room"))) return false;
        if (auto copyError = CopyToStandardOutput(spool->Path())) {
            // An interruption is left for Repair to report; other failures are reported here. A
            // false result therefore needs no further message unless Interrupted() is true.
            if (!Interrupted()) PrintError(*copyError);
            return false;
        }
        return true;
    }
    auto writer = DocumentWriter::Beside({output, {}}, false, &error);
    if (!writer) {
        PrintError(error + "; " + NothingWritten);
        return false;
    }
    if (!WriteChecked(source, run, writer->Path(), output)) return false;
    // WriteChecked last looks for an interruption before its document check, so one that arrives
    // during the check is caught here, the last point before FIXED gets its name.
    if (Interrupted()) return false;
    (void)writer->Commit();
    if (auto placeError = writer->PutInPlace()) {
        PrintError(*placeError + "; " + NothingWritten);
        return false;
    }
    return true;
}

// Expects a run that lies within the document. With 10 images, keep.first 3 and keep.count 4,
// images 4 to 7 were kept, 6 were dropped, and the ranges read "images 1 to 3 and images 8 to 10".
// If 2 images are damaged, the other 4 are reported as complete but cut off.
void SayWhatWasDropped(const std::string& path, const RepairPlan& plan) {
    const auto& s = plan.summary;
    const ImageRun& keep = plan.keep;
    const uint64_t dropped = s.images - keep.count;
    if (dropped > 0) {
        std::string ranges;
        // keep.first counts from 0, so it is also the number, counted from 1, of the last image
        // before the run.
        if (keep.first > 0) ranges = Images(1, keep.first);
        if (keep.first + keep.count < s.images) {
            if (!ranges.empty()) ranges += " and ";
            ranges += Images(keep.first + keep.count + 1, s.images);
        }
        std::string why = std::to_string(plan.damagedImages) + " damaged";
        // Besides leaving out a pointless "0 complete", the test keeps the unsigned subtraction
        // below from wrapping.
        if (dropped > plan.damagedImages)
            why += ", " + std::to_string(dropped - plan.damagedImages) +
                   " complete but cut off from the kept run by damage (tiffimport render can still show them)";
        PrintSummary("dropped " + ranges + " of " + path + ": " + why);
    }
    // Covers the tail that belongs to no complete record: size 1000 with damage at offset 900
    // gives 100 bytes. Damage at the very end leaves no bytes to mention.
    if (s.damage && s.damage->offset < s.size)
        PrintSummary("dropped the " + std::to_string(s.size - s.damage->offset) + " bytes of " + path +
                     " from offset " + std::to_string(s.damage->offset) + " on, which are not complete records");
}

// Reads the document twice through one source: PlanRepair finds the run to keep, then
// WriteRepaired copies it. The read lock stays in scope for both passes, so the plan and the copy
// are made under the same lock.
int Repair(const RepairOptions& options) {
    const std::string path = InputName(options.document);
    // For messages only. WriteRepaired is given options.output, because it has to recognise the
    // standard stream itself.
    const std::string output = IsStandardStream(options.output) ? "standard output" : options.output;
    // Also refuses output == path: the damaged document is never replaced.
    if (!IsStandardStream(options.output) && PathExists(options.output)) {
        PrintError(options.output + " already exists; give a new name for the repaired document");
        return ExitFailure;
    }
    const auto readLock = OpenForReading(options.document, options.waitSeconds);
    if (!readLock) return FailedOrInterrupted();  // said why
    // Declared before source, so it is destroyed after it: OpenDocument may fill the spool, and
    // source is read until the copy is done.
    std::optional<SpoolFile> spool;
    std::string error;
    auto source = OpenDocument(options.document, &spool, &error, readLock->readUpTo);
    if (!source) {
        if (Interrupted()) return StopForInterruption(NothingWritten);
        PrintError(error + "; " + NothingWritten);
        return ExitFailure;
    }
    FindingPrinter printer(path);
    const RepairPlan plan = document::PlanRepair(*source, printer);
    // An interrupted walk leaves a plan for only part of the document, so this test must come
    // before any use of the plan.
    if (Interrupted()) return StopForInterruption(NothingWritten);
    const auto& s = plan.summary;
    // Not even one record could be read, so the message gives the damage itself as the reason.
    if (s.records == 0 && s.damage) {
        PrintError(path + " cannot be repaired: " + s.damage->message + "; nothing was written");
        return ExitFailure;
    }
    // Only a damaged document fails for having nothing to keep; one without findings goes on and
    // is copied as an empty document.
    if (plan.keep.count == 0 && s.findings > 0) {
        PrintError(path + " holds no complete image; nothing was written");
        return ExitFailure;
    }
    ImageRun run = plan.keep;
    // Reached with a count of 0 only when there are no findings. The empty run is placed right
    // after the leading word, and the summary then says "copied all 0 images".
    if (run.count == 0) run = ImageRun{0, 0, DocumentLeadingWordSize, DocumentLeadingWordSize};
    // WriteRepaired has already explained other failures, so only an interruption is reported
    // here. Standard output may have received part of the copy by then, while a named file is not
    // yet in place.
    if (!WriteRepaired(*source, run, options.output))
        return Interrupted()
                   ? StopForInterruption(IsStandardStream(options.output) ? "standard output may hold part of it"
                                                                          : NothingWritten)
                   : ExitFailure;
    if (s.findings == 0) {
        PrintSummary(path + " has no damage; copied all " + std::to_string(s.images) +
                     (s.images == 1 ? " image" : " images") + " to " + output);
        return ExitSuccess;
    }
    // There are findings here, so the test above guarantees a count of at least 1 and Images gets
    // a valid range: first 3 and count 4 print "images 4 to 7".
    PrintSummary("wrote " + Images(run.first + 1, run.first + run.count) + " of " + path + " (" +
                 std::to_string(run.count) + " of " + std::to_string(s.images) + ") to " + output);
    SayWhatWasDropped(path, plan);
    return ExitSuccess;
}

// Turns memory exhaustion into an ordinary failure status. The locals of Repair, among them the
// lock and the spool, are destroyed before the message is printed.
int RunRepair(const RepairOptions& options) {
    try {
        return Repair(options);
    } catch (const std::bad_alloc&) {
        PrintError("not enough memory to repair " + InputName(options.document) + "; nothing was written");
        return ExitFailure;
    }
}

std::string RepairDescription() {
    return "Copies the longest run of consecutive complete images of the damaged\n"
           "document DOC into the new document FIXED (-o FIXED), and says what it\n"
           "dropped.  DOC is not changed; FIXED must not exist yet.";
}

// CLI11 keeps references to these fields and fills them during the parse, so options must still
// exist then.
void AddRepairOptions(CLI::App& command, RepairOptions& options) {
    command.description(RepairDescription());
    command.add_option("-o,--output", options.output, "the new document to write (- for standard output)")
        ->option_text("FIXED")
        ->required();
    AddWaitOption(command, options.waitSeconds,
                  "wait up to SECONDS (default 60) for another process that holds the document");
    command.add_option("DOC", options.document, "the damaged document (- for standard input)")
        ->option_text(" ")
        ->required();
}

}  // namespace

std::unique_ptr<CommandOptions> RepairCommandLine(CLI::App& command) {
    return OptionsOn<RepairOptions, AddRepairOptions>(command);
}

// Expects the object that RepairCommandLine made, since it is handed to RunRepair as
// RepairOptions.
int RepairCommand(const CommandOptions& options) { return RunOn<RepairOptions, RunRepair>(options); }

}  // namespace cli
