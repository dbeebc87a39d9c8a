/*
 * Moves whole inputs between files, pipes, devices and the standard streams. ReadAll is the one
 * loop that reads in chunks; Copy hands it a writer and ReadWhole a collector. ReadableSource
 * turns a stream into a temporary file with a path, ReadWhole keeps its input in memory, and
 * CopyToStandardOutput sends a file out. The standard streams are switched to binary before bytes
 * pass through them, and are not closed here.
 */
#include "tools/cli/platform/standard_streams.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/cli/platform/file_operations.h"
#include "tools/cli/platform/platform.h"

namespace cli {
namespace {

struct FileCloser {
    // The result of fclose is dropped, so a written file must be closed by hand where a failure
    // matters, as ReadableSource does.
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Offsets in documents and TIFF files are 32-bit: no more can be imported.
constexpr uint64_t MaxSpooled = uint64_t{1} << 32;

std::string Reason() { return platform::ErrorText(errno); }

// Reads all of from, chunk by chunk, into take; the reason on failure.
template <typename Take>
std::optional<std::string> ReadAll(std::FILE* from, uint64_t limit, const std::string& fromName, Take take) {
    std::vector<char> buffer(64 * 1024);
    uint64_t total = 0;
    for (;;) {
        const auto read = platform::ReadUnlessInterrupted(from, buffer.data(), buffer.size());
        // Tested first, since an interrupted read can also report zero bytes, which alone would
        // pass for the end of the input.
        if (read.interrupted) return "interrupted while reading " + fromName;
        if (read.failed) return "cannot read " + fromName + ": " + Reason();
        if (read.got == 0) return std::nullopt;
        total += read.got;
        // Checked before take sees the chunk. With MaxSpooled, 4294967296 bytes pass and one more
        // is refused. The text names that limit, so the other callers pass UINT64_MAX.
        if (total > limit) return fromName + " holds more than 4 GiB, more than a TIFF file or document can";
        if (auto error = take(buffer.data(), read.got)) return error;
    }
}

// Copies from to to (named toName in the message); the reason on failure.
std::optional<std::string> Copy(std::FILE* from, std::FILE* to, uint64_t limit, const std::string& fromName,
                                const std::string& toName) {
    return ReadAll(from, limit, fromName, [&](const char* bytes, size_t size) -> std::optional<std::string> {
        // ReadableSource picks its temporary folder hint by the opening "cannot write", so keep
        // those words.
        if (std::fwrite(bytes, 1, size, to) != size) return "cannot write " + toName + ": " + Reason();
        return std::nullopt;
    });
}

}  // namespace

std::string InputName(const std::string& name) { return IsStandardStream(name) ? "standard input" : name; }

std::optional<SpoolFile> SpoolFile::Create(std::string* error) {
    auto file = TemporaryFile::InTempFolder("spool", platform::EntryKind::File, error);
    if (!file) return std::nullopt;
    return SpoolFile(std::move(*file));
}

std::string SpoolFile::Described() const { return "the temporary file " + Path() + " in " + DescribedTempFolder(); }

// Returns source itself, leaving *spool alone, unless it is a stream; then the path of a copy that
// *spool owns, so the caller must keep *spool while using that path. A missing file is no stream
// either, and is left to whoever opens it.
std::optional<std::string> ReadableSource(const std::string& source, std::optional<SpoolFile>* spool,
                                          std::string* error) {
    const bool standardInput = IsStandardStream(source);
    if (!standardInput && !platform::IsStream(source)) return source;
    *spool = SpoolFile::Create(error);
    if (!*spool) return std::nullopt;
    // Stays null for standard input, so that stdin is not closed on return.
    File from;
    if (standardInput)
        platform::UseBinaryStandardStreams();
    else
        from.reset(platform::OpenStream(source));
    if (!standardInput && !from) {
        *error = "cannot open " + source + ": " + Reason();
        return std::nullopt;
    }
    const std::string spoolName = (*spool)->Described();
    // Opened as made, never through a link put in its name since.
    std::string why;
    File to(platform::OpenMadeFile((*spool)->Path(), &why));
    if (!to) {
        *error = "cannot write " + spoolName + ": " + why + TempFolderHint("you can write to");
        return std::nullopt;
    }
    std::FILE* in = standardInput ? stdin : from.get();
    auto copyError =
        Copy(in, to.get(), MaxSpooled, InputName(source), "the copy of " + InputName(source) + " in " + spoolName);
    // Buffered bytes may be written only at fclose, so a full disk can first show up here.
    // release() keeps File from closing the stream again.
    if (!copyError && std::fclose(to.release()) != 0)
        copyError = "cannot write the copy of " + InputName(source) + " in " + spoolName + ": " + Reason();
    if (copyError) {
        // Only a failed write of the copy is the temporary folder's fault.
        if (copyError->rfind("cannot write", 0) == 0) *copyError += TempFolderHint("with room");
        *error = *copyError;
        return std::nullopt;
    }
    return (*spool)->Path();
}

std::optional<std::vector<uint8_t>> ReadWhole(const std::string& name, uint64_t limit, std::string* error) {
    const bool standardInput = IsStandardStream(name);
    File opened;
    if (standardInput)
        platform::UseBinaryStandardStreams();
    else
        opened.reset(std::fopen(name.c_str(), "rb"));
    std::FILE* from = standardInput ? stdin : opened.get();
    if (from == nullptr) {
        *error = "cannot open " + name + ": " + Reason();
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    constexpr const char* Enough = "";  // stops the reading, not an error
    const auto readError = ReadAll(from, UINT64_MAX, InputName(name), [&](const char* chunk, size_t size) {
        // Keeps at most one byte beyond limit, which shows that the input was longer. With limit
        // 10 and a first chunk of 64 bytes, take is min(64, 11 - 0) = 11, and 11 > 10 ends the
        // reading.
        const size_t take = static_cast<size_t>(std::min<uint64_t>(size, limit + 1 - bytes.size()));
        bytes.insert(bytes.end(), chunk, chunk + take);
        return bytes.size() > limit ? std::optional<std::string>(Enough) : std::nullopt;
    });
    if (readError && !readError->empty()) {
        *error = *readError;
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::string> RefuseBinaryToTerminal() {
    if (!platform::StdoutIsTerminal()) return std::nullopt;
    return "standard output is a terminal, which a binary file would garble; redirect it to a file or a pipe";
}

std::optional<std::string> CopyToStandardOutput(const std::string& path) {
    File from(std::fopen(path.c_str(), "rb"));
    if (!from) return "cannot open " + path + ": " + Reason();
    platform::UseBinaryStandardStreams();
    if (auto error = Copy(from.get(), stdout, UINT64_MAX, path, "standard output")) return error;
    // fwrite may have left bytes in the buffer; flushing brings out a late failure while it can
    // still be reported.
    if (std::fflush(stdout) != 0) return "cannot write to standard output: " + Reason();
    return std::nullopt;
}

}  // namespace cli
