/*
 * Reads a TIFF's header and directory fields by offset, every read checked against the size taken
 * once at opening. ReadHeader has to come before U16 or U32 is used on other bytes, since it finds
 * the byte order they decode with.
 */
#include "tools/cli/pages/tiff_file.h"

namespace cli {

TiffFile::TiffFile(const std::string& path) : in_(path, std::ios::binary) {
    if (in_) {
        in_.seekg(0, std::ios::end);
        size_ = static_cast<uint64_t>(in_.tellg());
    }
}

std::optional<TiffHeader> TiffFile::ReadHeader() {
    uint8_t header[TiffHeaderSize];
    if (!Read(0, header, TiffHeaderSize)) return std::nullopt;
    if (!((header[0] == 'I' && header[1] == 'I') || (header[0] == 'M' && header[1] == 'M'))) return std::nullopt;
    bigEndian_ = header[0] == 'M';
    return TiffHeader{bigEndian_, U16(header + 2), U32(header + 4)};
}

bool TiffFile::Read(uint64_t offset, void* buffer, uint32_t count) {
    if (offset + count > size_) return false;
    // An earlier failed read leaves the stream's error bits set, and seekg would then fail.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(static_cast<char*>(buffer), count);
    return static_cast<bool>(in_);
}

uint16_t TiffFile::U16(const uint8_t* b) const {
    return static_cast<uint16_t>(bigEndian_ ? b[0] << 8 | b[1] : b[1] << 8 | b[0]);
}

uint32_t TiffFile::U32(const uint8_t* b) const {
    // Bytes are widened before the shift, as a byte promoted to int could be shifted into the sign
    // bit.
    return bigEndian_ ? uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3]
                      : uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0];
}

bool IsBigTiffFile(const std::string& path) {
    TiffFile file(path);
    const auto header = file.ReadHeader();
    return header && header->version == TiffBigTiffVersion;
}

bool HasOneClassicDirectory(const std::string& path) {
    TiffFile file(path);
    const auto header = file.ReadHeader();
    if (!header || header->version != TiffClassicVersion || header->firstDirectory < TiffHeaderSize) return false;
    uint8_t count[2];
    if (!file.Read(header->firstDirectory, count, sizeof count)) return false;
    uint8_t next[4];
    // A directory is a 2-byte entry count, the entries, then the next offset: 10 entries at 8 put
    // it at 130. The sum is 64-bit so that an offset near 4 GiB cannot wrap.
    const uint64_t at = uint64_t{header->firstDirectory} + 2 + uint64_t{file.U16(count)} * TiffEntrySize;
    return file.Read(at, next, sizeof next) && file.U32(next) == 0;
}

}  // namespace cli
