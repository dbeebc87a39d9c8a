#include "tools/convert/orientation.h"

#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "tools/convert/temp_files.h"

namespace tiffconvert {
namespace {

// Memory for a band of transposed rows.
constexpr size_t BandBytes = size_t{8} << 20;

void ReversePixels(uint8_t* row, uint32_t width, unsigned bpp) {
    for (uint32_t a = 0, b = width - 1; a < b; ++a, --b) {
        for (unsigned k = 0; k < bpp; ++k) std::swap(row[size_t{a} * bpp + k], row[size_t{b} * bpp + k]);
    }
}

// The decoded page in stored order, in a file that is gone once closed.
class Scratch {
public:
    ~Scratch() {
        if (fd_ >= 0) (void)close(fd_);
    }
    bool Create(std::string* why) {
        auto file = CreateTempFile("tiffconvert-rows-", "", false, why);
        if (!file) return false;
            // Gone once closed; Windows, which cannot unlink an open file,
            // removes it then (it was opened to be deleted on close).
#ifndef _WIN32
        (void)unlink(file->path.c_str());
#endif
        fd_ = file->fd;
        return true;
    }
    bool Append(const uint8_t* data, size_t size, std::string* why) {
        while (size > 0) {
            const ssize_t n = write(fd_, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return Fail("cannot write the scratch file", why);
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    bool ReadAt(uint8_t* data, size_t size, uint64_t offset, std::string* why) {
        while (size > 0) {
            const ssize_t n = ReadAtOffset(data, size, offset);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return Fail("cannot read the scratch file", why);
            data += n;
            size -= static_cast<size_t>(n);
            offset += static_cast<uint64_t>(n);
        }
        return true;
    }

private:
#ifdef _WIN32
    // The scratch file is this object's alone, so seeking then reading is
    // pread.
    ssize_t ReadAtOffset(uint8_t* data, size_t size, uint64_t offset) {
        if (_lseeki64(fd_, static_cast<int64_t>(offset), SEEK_SET) < 0) return -1;
        return _read(fd_, data, static_cast<unsigned>(std::min<size_t>(size, 1u << 30)));
    }
#else
    ssize_t ReadAtOffset(uint8_t* data, size_t size, uint64_t offset) {
        return pread(fd_, data, size, static_cast<off_t>(offset));
    }
#endif
    static bool Fail(const char* what, std::string* why) {
        *why = std::string(what) + " in the temporary folder: " + std::strerror(errno);
        return false;
    }
    int fd_ = -1;
};

// Orientations 5 to 8: row y of the page as seen is stored column y (5, 6)
// or column width - 1 - y (7, 8); its pixel x is stored row x (5, 8) or
// row height - 1 - x (6, 7).
bool WriteTransposed(Scratch& scratch, PageWriter& writer, uint16_t orientation, uint32_t width, uint32_t height,
                     unsigned bpp, std::string* why) {
    const size_t storedRow = size_t{width} * bpp;
    const size_t seenRow = size_t{height} * bpp;
    const uint32_t band = static_cast<uint32_t>(std::clamp<size_t>(BandBytes / seenRow, 1, width));
    const bool columnsReversed = orientation == 7 || orientation == 8;
    const bool rowsReversed = orientation == 6 || orientation == 7;
    std::vector<uint8_t> bandRows(seenRow * band);
    std::vector<uint8_t> piece(size_t{band} * bpp);
    for (uint32_t y0 = 0; y0 < width; y0 += band) {
        const uint32_t count = std::min(band, width - y0);
        // Stored columns [first, first + count) hold the seen rows y0 on.
        const uint32_t first = columnsReversed ? width - y0 - count : y0;
        for (uint32_t r = 0; r < height; ++r) {
            if (!scratch.ReadAt(piece.data(), size_t{count} * bpp, r * uint64_t{storedRow} + size_t{first} * bpp, why))
                return false;
            const uint32_t x = rowsReversed ? height - 1 - r : r;
            for (uint32_t c = 0; c < count; ++c) {
                const uint32_t seen = columnsReversed ? count - 1 - c : c;
                std::memcpy(&bandRows[seen * seenRow + size_t{x} * bpp], &piece[size_t{c} * bpp], bpp);
            }
        }
        for (uint32_t k = 0; k < count; ++k) {
            if (!writer.Write(&bandRows[k * seenRow], why)) return false;
        }
    }
    return true;
}

}  // namespace

bool WriteOriented(PageRows& rows, PageWriter& writer, uint16_t orientation, uint32_t width, uint32_t height,
                   unsigned bpp, std::string* why) {
    // Top-left and top-right keep the stored order of rows: no scratch file.
    const bool storedOrder = orientation < 3 || orientation > 8;
    if (storedOrder && orientation != 2 && rows.KeepsPackedRows()) {
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* packed = rows.NextPacked(why);
            if (packed == nullptr || !writer.WritePacked(packed, why)) return false;
        }
        return true;
    }
    std::vector<uint8_t> row(size_t{width} * bpp);
    if (storedOrder) {
        for (uint32_t y = 0; y < height; ++y) {
            if (!rows.Next(row.data(), why)) return false;
            if (orientation == 2) ReversePixels(row.data(), width, bpp);
            if (!writer.Write(row.data(), why)) return false;
        }
        return true;
    }
    Scratch scratch;
    if (!scratch.Create(why)) return false;
    for (uint32_t y = 0; y < height; ++y) {
        if (!rows.Next(row.data(), why) || !scratch.Append(row.data(), row.size(), why)) return false;
    }
    if (Transposes(orientation)) return WriteTransposed(scratch, writer, orientation, width, height, bpp, why);
    // 3 (bottom-right) and 4 (bottom-left): the rows from the last up.
    for (uint32_t y = height; y-- > 0;) {
        if (!scratch.ReadAt(row.data(), row.size(), y * uint64_t{row.size()}, why)) return false;
        if (orientation == 3) ReversePixels(row.data(), width, bpp);
        if (!writer.Write(row.data(), why)) return false;
    }
    return true;
}

}  // namespace tiffconvert
