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

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "tools/cli/arguments.h"
#include "tools/cli/commands.h"
#include "tools/cli/document_file.h"
#include "tools/cli/exit_status.h"
#include "tools/document/byte_source.h"
#include "tools/document/document_check.h"
#include "tools/document/document_reader.h"
#include "tools/document/document_repair.h"

namespace cli {
namespace {

using document::Finding;
using document::ImageRun;
using document::RepairPlan;

// The numbers are counted from 1 and both ends are included, so Images(3, 3) gives "image 3" and
// Images(1, 3) gives "images 1 to 3". A caller must not pass from greater than to, since an empty
// range has no wording here.
std::string Images(uint64_t from, uint64_t to) {
    return from == to ? "image " + std::to_string(from) : "images " + std::to_string(from) + " to " + std::to_string(to);
}

// Receives the findings of PlanRepair and prints them under the document's name. It holds path by
// reference, so the string must outlive the printer; in Repair both last until the function
// returns.
class FindingPrinter final : public document::DocumentVisitor {
public:
    explicit FindingPrinter(const std::string& path) : path_(path) {}
    bool Found(const Finding& f) override {
        PrintError(path_ + ": " + document::Described(f));
        return true;
    }

private:
    const std::string& path_;
};

// The order matters: fflush hands the stdio buffer to the system, and only then can the sync put
// those bytes on the disk. A failed flush skips the sync.
bool SyncAndClose(FILE* file) {
    bool ok = std::fflush(file) == 0;
#if defined(_WIN32)
    ok = ok && ::_commit(::_fileno(file)) == 0;
#else
    ok = ok && ::fsync(::fileno(file)) == 0;
#endif
    // fclose stands first in the condition so that it runs even when ok is already false; the
    // other way round, a failed flush would leave the file open.
    return std::fclose(file) == 0 && ok;
}

// Writes the run into a new file beside output and checks it; returns the
// new file's name, or none after saying why.
std::optional<std::string> WriteChecked(document::ByteSource& source, const ImageRun& run, const std::string& output) {
    std::string error;
    const auto sibling = CreateSiblingTemp(output, &error);
    if (!sibling) {
        PrintError(error + "; nothing was written");
        return std::nullopt;
    }
    FILE* file = std::fopen(sibling->c_str(), "wb");
    if (file == nullptr) {
        PrintError("cannot write " + *sibling + ": " + std::strerror(errno) + "; nothing was written");
        (void)RemoveIfPresent(*sibling);
        return std::nullopt;
    }
    // The sink given to WriteRun answers with nothing for success and with the error text for a
    // short write, so a full disk reaches writeError in words.
    auto writeError = document::WriteRun(source, run, [file](std::span<const uint8_t> bytes) -> std::optional<std::string> {
        if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) return std::strerror(errno);
        return std::nullopt;
    });
    // The file is closed whether or not the copy succeeded, and an earlier write error is kept,
    // since it is the one that explains the failure.
    if (!SyncAndClose(file) && !writeError) writeError = std::strerror(errno);
    if (!writeError) {
        // The check opens the copy by name, so it has to come after the close: before it, bytes
        // could still sit in the stdio buffer and a good copy would seem cut short.
        if (auto damage = document::CheckDocumentFile(*sibling))
            writeError = "the copy does not pass the document check (" + damage->message + ")";
    }
    if (writeError) {
        PrintError("cannot write " + output + ": " + *writeError + "; nothing was written");
        (void)RemoveIfPresent(*sibling);
        return std::nullopt;
    }
    // From here the caller owns the temporary file and must either move it to its final name or
    // remove it.
    return sibling;
}

void SayWhatWasDropped(const std::string& path, const RepairPlan& plan) {
    const auto& s = plan.summary;
    const ImageRun& keep = plan.keep;
    // keep.first is counted from 0, the printed numbers from 1. With 10 images, keep.first 3 and
    // keep.count 4, six are dropped: "images 1 to 3 and images 8 to 10".
    const uint64_t dropped = s.images - keep.count;
    if (dropped > 0) {
        std::string ranges;
        if (keep.first > 0) ranges = Images(1, keep.first);
        if (keep.first + keep.count < s.images) {
            if (!ranges.empty()) ranges += " and ";
            ranges += Images(keep.first + keep.count + 1, s.images);
        }
        std::string why = std::to_string(plan.damagedImages) + " damaged";
        // The comparison also keeps the unsigned subtraction from wrapping. With six dropped and
        // two of them damaged, four are reported as complete but cut off.
        if (dropped > plan.damagedImages)
            why += ", " + std::to_string(dropped - plan.damagedImages) +
                   " complete but cut off from the kept run by damage (tiffimport render can still show them)";
        std::printf("tiffimport: dropped %s of %s: %s\n", ranges.c_str(), path.c_str(), why.c_str());
    }
    // Bytes from the damage offset to the end belong to no image and are reported apart: size 1000
    // with damage at 900 gives 100 bytes dropped.
    if (s.damage && s.damage->offset < s.size)
        std::printf("tiffimport: dropped the %llu bytes of %s from offset %llu on, which are not complete records\n",
                    static_cast<unsigned long long>(s.size - s.damage->offset), path.c_str(),
                    static_cast<unsigned long long>(s.damage->offset));
}

int Repair(const std::string& path, const std::string& output) {
    // Also refuses output == path: the damaged document is never replaced.
    if (PathExists(output)) {
        PrintError(output + " already exists; give a new name for the repaired document");
        return ExitFailure;
    }
    std::string error;
    auto source = document::FileSource::Open(path, &error);
    if (!source) {
        PrintError("cannot read " + path + ": " + error + "; nothing was written");
        return ExitFailure;
    }
    FindingPrinter printer(path);
    const RepairPlan plan = document::PlanRepair(*source, printer);
    const auto& s = plan.summary;
    // Not one record could be read, so the message of the damage itself says more than a count of
    // images would.
    if (s.records == 0 && s.damage) {
        PrintError(path + " cannot be repaired: " + s.damage->message + "; nothing was written");
        return ExitFailure;
    }
    // The findings test lets an undamaged document without images through; it is copied below as
    // an empty run.
    if (plan.keep.count == 0 && s.findings > 0) {
        PrintError(path + " holds no complete image; nothing was written");
        return ExitFailure;
    }
    ImageRun run = plan.keep;
    if (run.count == 0) run = ImageRun{0, 0, document::LeadingWordSize, document::LeadingWordSize};
    const auto written = WriteChecked(*source, run, output);
    if (!written) return ExitFailure;
    // The name was free when Repair began, but may have been taken during the copy. Replace::Never
    // has the move fail then, and the temporary file is removed.
    if (auto moveError = MoveInto(*written, output, Replace::Never)) {
        (void)RemoveIfPresent(*written);
        PrintError("cannot create " + output + ": " + *moveError + "; nothing was written");
        return ExitFailure;
    }
    if (s.findings == 0) {
        std::printf("tiffimport: %s has no damage; copied all %llu %s to %s\n", path.c_str(),
                    static_cast<unsigned long long>(s.images), s.images == 1 ? "image" : "images", output.c_str());
        return ExitSuccess;
    }
    // Findings without a kept image have returned above, so run.count is at least 1 here and the
    // range passed to Images is not empty.
    std::printf("tiffimport: wrote %s of %s (%zu of %llu) to %s\n",
                Images(run.first + 1, run.first + run.count).c_str(), path.c_str(), run.count,
                static_cast<unsigned long long>(s.images), output.c_str());
    SayWhatWasDropped(path, plan);
    return ExitSuccess;
}

}  // namespace

// Options and operands may come in any order, and a repeated -o replaces the earlier one. Both are
// checked before Repair runs, so a wrong command line touches no file.
int RunRepair(std::vector<std::string> args) {
    std::string output;
    std::vector<std::string> operands;
    Arguments a(std::move(args));
    while (!a.Done()) {
        // Set afresh on each turn: it tells -o without a value, an error of its own, from an
        // argument that is not -o at all.
        bool missing = false;
        if (a.TakeEndOfOptions()) continue;
        if (auto v = a.TakeValue({"-o", "--output"}, &missing)) { output = *v; continue; }
        if (missing) return UsageError("repair: -o needs the name of the new document");
        if (a.AtOption()) return UsageError("repair: unknown option '" + a.Peek() + "'");
        operands.push_back(a.TakeOperand());
    }
    if (output.empty()) return UsageError("repair: no new document given; use -o FIXED");
    if (operands.size() != 1) return UsageError("repair: give exactly one damaged document");
    try {
        return Repair(operands[0], output);
    } catch (const std::bad_alloc&) {
        PrintError("not enough memory to repair " + operands[0] + "; nothing was written");
        return ExitFailure;
    }
}

}  // namespace cli
