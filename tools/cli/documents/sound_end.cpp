/*
 * Keeps a one-line record beside a document so that a later check can start at its last image.
 * RecordSoundEnd stamps the file, takes the CRC of its tail and moves a finished temporary file
 * into the record's place. RecordedLastImage gives the offset back only when stamp, size and tail
 * all match again. Reading and writing share SoundEndLine, so a line counts only in the exact form
 * it is written in.
 */
#include "tools/cli/documents/sound_end.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "tools/cli/documents/evidence_line.h"
#include "tools/cli/platform/file_operations.h"
#include "tools/cli/platform/temporary_files.h"

namespace cli {
namespace {

constexpr const char* Magic = "tiffimport sound end";
constexpr size_t MaxLineBytes = 256;  // longer than any line

}  // namespace

// "dir/a.vdoc" gives "dir/.a.vdoc.tiffimport-sound".
std::string SoundEndOf(const std::string& document) {
    const std::filesystem::path path(document);
    return (path.parent_path() / ("." + path.filename().string() + ".tiffimport-sound")).string();
}

std::string SoundEndLine(const SoundEnd& end) {
    char body[MaxLineBytes];
    // Zero-padded fields make each body 171 characters, so the buffer never cuts it and each
    // record has one spelling.
    std::snprintf(body, sizeof body,
                  "%s 1 size %020" PRIu64 " last %020" PRIu64 " device %020" PRIu64 " file %020" PRIu64
                  " changed %020" PRIu64 " tail %08X",
                  Magic, end.stamp.size, end.lastImage, end.stamp.device, end.stamp.inode, end.stamp.changed,
                  static_cast<unsigned>(end.tail));
    return WithLineCrc(body);
}

std::optional<SoundEnd> ParseSoundEndLine(const std::string& text) {
    if (text.size() >= MaxLineBytes || text.find('\0') != std::string::npos) return std::nullopt;
    SoundEnd end;
    unsigned tail = 0;
    // What WithLineCrc adds is not scanned here; the comparison below makes the line anew, so a
    // wrong CRC, other padding or extra text fails there.
    if (std::sscanf(text.c_str(),
                    "tiffimport sound end 1 size %" SCNu64 " last %" SCNu64 " device %" SCNu64 " file %" SCNu64
                    " changed %" SCNu64 " tail %8X",
                    &end.stamp.size, &end.lastImage, &end.stamp.device, &end.stamp.inode, &end.stamp.changed,
                    &tail) != 6)
        return std::nullopt;
    end.tail = tail;
    // Read back whole, in the one form it is written in.
    if (SoundEndLine(end) != text) return std::nullopt;
    return end;
}

void RecordSoundEnd(const std::string& document, const std::string& held, uint64_t lastImage) {
    const auto stamp = platform::StampOf(held);
    if (!stamp || lastImage >= stamp->size) return;
    std::string error;
    auto source = document::FileSource::Open(held, &error);
    // A size that differs from the stamp's means the file changed between the two calls, and the
    // record would mix two states.
    if (!source || source->Size() != stamp->size) return;
    const auto tail = TailCrc(*source, stamp->size);
    if (!tail) return;
    auto file = TemporaryFile::Beside(document, &error);
    if (!file) return;
    std::FILE* out = platform::OpenMadeFile(file->Path(), &error);
    if (out == nullptr) return;
    const std::string line = SoundEndLine({*stamp, lastImage, *tail});
    const bool written = std::fputs(line.c_str(), out) >= 0;
    // fclose comes first in the test: it runs even after a failed fputs, and it reports errors of
    // the buffered write.
    if (std::fclose(out) != 0 || !written) return;
    if (!MoveInto(file->Path(), SoundEndOf(document), Replace::Allowed)) file->Keep();
}

std::optional<uint64_t> RecordedLastImage(const std::string& document, document::FileSource& source) {
    std::string error;
    const auto text = platform::ReadSmallFile(SoundEndOf(document), MaxLineBytes, &error);
    if (!text) return std::nullopt;
    const auto end = ParseSoundEndLine(*text);
    if (!end || platform::StampOf(document) != end->stamp || source.Size() != end->stamp.size) return std::nullopt;
    // An unreadable tail is an empty optional, which differs from each recorded CRC and so gives
    // no record.
    if (TailCrc(source, end->stamp.size) != end->tail) return std::nullopt;
    return end->lastImage;
}

}  // namespace cli
