/*
 * Writes one converted page through libtiff, either to a file descriptor or into a growing memory
 * buffer. Open or OpenInMemory creates the TIFF handle, and Describe then sets its tags, the write
 * buffer and the one-row buffer packed_. After that, rows go in top to bottom through Write or
 * WritePacked, which both fill packed_ and hand it to WriteRow, and Finish flushes and closes.
 * libtiff's first error text collects in error_, which the failure messages quote and which makes
 * Finish fail even if the flush succeeded.
 */
#include "tools/convert/page_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "tools/convert/libtiff_messages.h"

namespace tiffconvert {
namespace {

// libtiff's write buffer; by default it is a whole strip, which here is the
// whole page.  A file is written in pieces of 1 MiB, whose memory costs
// less than the system calls of smaller pieces on the large pages that go
// to files (25 MB of RGB: 25 writes instead of 380); a page in memory is
// copied there in pieces of 64 KiB, which need no more fresh memory.
constexpr tmsize_t FileWriteBufferBytes = 1 << 20;
constexpr tmsize_t MemoryWriteBufferBytes = 64 << 10;

// Keeps the first error and drops later ones. Returning 1 tells libtiff the message is handled, so
// its global handler does not print it too.
int KeepError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto* error = static_cast<std::string*>(user);
    if (!error->empty()) return 1;
    const std::string text = FormattedMessage(format, args);
    *error = module != nullptr ? std::string(module) + ": " + text : text;
    return 1;
}

}  // namespace

// Closes a page that never reached Finish; Finish nulls tif_, so the handle is not closed twice.
PageWriter::~PageWriter() {
    if (tif_ != nullptr) TIFFClose(tif_);
}

// If malloc fails, capacity_ stays 0 and the first Write tries again, as realloc on null acts as
// malloc.
MemoryTiff::MemoryTiff(size_t expected) {
    bytes_ = static_cast<uint8_t*>(std::malloc(expected));
    if (bytes_ != nullptr) capacity_ = expected;
}

tmsize_t MemoryTiff::Read(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<MemoryTiff*>(handle);
    // Reads stop at the end of the data: with size_ 100 and at_ 90, a request for 64 bytes gives
    // 10. A position at or past the end gives 0, which also keeps the subtraction from wrapping.
    const uint64_t n = file->at_ >= file->size_ ? 0 : std::min<uint64_t>(static_cast<uint64_t>(size), file->size_ - file->at_);
    if (n != 0) std::memcpy(buffer, file->bytes_ + file->at_, static_cast<size_t>(n));
    file->at_ += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t MemoryTiff::Write(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<MemoryTiff*>(handle);
    if (size < 0) return -1;
    const uint64_t end = file->at_ + static_cast<uint64_t>(size);
    // Capacity is below end whenever the buffer grows, so this bound keeps the doubling below from
    // overflowing.
    if (end > SIZE_MAX / 2) return -1;
    if (end > file->capacity_) {
        // Doubling keeps the number of copies low over many small writes: capacity 100 grows to
        // 200 for an end of 101, but straight to 500 for an end of 500.
        const size_t capacity = std::max<size_t>(static_cast<size_t>(end), 2 * file->capacity_);
        auto* grown = static_cast<uint8_t*>(std::realloc(file->bytes_, capacity));
        if (grown == nullptr) return -1;
        file->bytes_ = grown;
        file->capacity_ = capacity;
    }
    // A seek past the end leaves a gap that reads as zeros, as in a file.
    if (file->at_ > file->size_) std::memset(file->bytes_ + file->size_, 0, static_cast<size_t>(file->at_ - file->size_));
    std::memcpy(file->bytes_ + file->at_, buffer, static_cast<size_t>(size));
    file->at_ = end;
    // Overwriting earlier bytes, as when libtiff goes back to patch the header, must not shorten
    // the file.
    file->size_ = std::max(file->size_, static_cast<size_t>(end));
    return size;
}

toff_t MemoryTiff::Seek(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryTiff*>(handle);
    const uint64_t base = whence == SEEK_CUR ? file->at_ : whence == SEEK_END ? file->size_ : 0;
    // toff_t is unsigned, so a negative offset arrives as a huge value and the sum wraps to the
    // right position. Nothing is allocated here; Write fills any gap.
    file->at_ = base + offset;
    return file->at_;
}

toff_t MemoryTiff::Size(thandle_t handle) { return static_cast<MemoryTiff*>(handle)->size_; }

uint8_t* MemoryTiff::Release(size_t* size) {
    *size = size_;
    // Clearing the pointer leaves the destructor nothing to free, so the bytes have one owner.
    uint8_t* bytes = bytes_;
    bytes_ = nullptr;
    capacity_ = size_ = 0;
    return bytes;
}

namespace {

// TIFFClose calls this, and the bytes must stay for Release afterwards.
int CloseNothing(thandle_t) { return 0; }
int MapNothing(thandle_t, void**, toff_t*) { return 0; }
void UnmapNothing(thandle_t, void*, toff_t) {}

}  // namespace

TIFFOpenOptions* PageWriter::MessageOptions() {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    // libtiff keeps the address of error_ for as long as the handle is open, so the writer must
    // stay in place. Warnings go elsewhere, since any text in error_ fails Finish.
    TIFFOpenOptionsSetErrorHandlerExtR(options, KeepError, &error_);
    TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreMessage, nullptr);
    return options;
}

bool PageWriter::Open(int fd, const std::string& path, const PagePlan& plan, uint32_t width, uint32_t height,
                      const ColourMap& colours, const Resolution& resolution, std::string* why) {
    TIFFOpenOptions* options = MessageOptions();
    tif_ = TIFFFdOpenExt(fd, path.c_str(), "w", options);
    TIFFOpenOptionsFree(options);
    if (tif_ == nullptr) {
        (void)close(fd);
        *why = "cannot write " + path + ": " + error_;
        return false;
    }
    return Describe(path, plan, width, height, colours, resolution, why);
}

bool PageWriter::OpenInMemory(MemoryTiff& file, const std::string& name, const PagePlan& plan, uint32_t width,
                              uint32_t height, const ColourMap& colours, const Resolution& resolution,
                              std::string* why) {
    TIFFOpenOptions* options = MessageOptions();
    tif_ = TIFFClientOpenExt(name.c_str(), "w", &file, MemoryTiff::Read, MemoryTiff::Write, MemoryTiff::Seek,
                             CloseNothing, MemoryTiff::Size, MapNothing, UnmapNothing, options);
    TIFFOpenOptionsFree(options);
    if (tif_ == nullptr) {
        *why = "cannot write " + name + " in memory: " + error_;
        return false;
    }
    // Set before Describe, which picks the write buffer's size by it.
    inMemory_ = true;
    return Describe(name, plan, width, height, colours, resolution, why);
}

bool PageWriter::Describe(const std::string& path, const PagePlan& plan, uint32_t width, uint32_t height,
                          const ColourMap& colours, const Resolution& resolution, std::string* why) {
    plan_ = plan;
    width_ = width;
    TIFFSetField(tif_, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif_, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif_, TIFFTAG_BITSPERSAMPLE, plan.outputBits);
    TIFFSetField(tif_, TIFFTAG_SAMPLESPERPIXEL, plan.outputSamples);
    TIFFSetField(tif_, TIFFTAG_PHOTOMETRIC, plan.outputPhotometric);
    TIFFSetField(tif_, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif_, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif_, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif_, TIFFTAG_ROWSPERSTRIP, height);
    // libtiff reads 2^outputBits entries from each of the three arrays, for example 16 at 4 bits,
    // so they must be at least that long.
    if (plan.kind == OutputKind::Palette)
        TIFFSetField(tif_, TIFFTAG_COLORMAP, colours.red.data(), colours.green.data(), colours.blue.data());
    if (resolution.present) {
        TIFFSetField(tif_, TIFFTAG_XRESOLUTION, resolution.x);
        TIFFSetField(tif_, TIFFTAG_YRESOLUTION, resolution.y);
        TIFFSetField(tif_, TIFFTAG_RESOLUTIONUNIT, resolution.unit);
    }
    if (TIFFWriteBufferSetup(tif_, nullptr, inMemory_ ? MemoryWriteBufferBytes : FileWriteBufferBytes) != 1) {
        *why = "cannot write " + path + ": " + error_;
        return false;
    }
    packed_.assign(static_cast<size_t>(plan.RowBytes(width)), 0);
    return true;
}

bool PageWriter::Write(const uint8_t* row, std::string* why) {
    if (plan_.outputBits == 8) {
        std::memcpy(packed_.data(), row, packed_.size());
    } else {
        // 1 or 4 bits per pixel, most significant first.
        std::fill(packed_.begin(), packed_.end(), uint8_t{0});
        const unsigned bits = plan_.outputBits;
        for (uint32_t x = 0; x < width_; ++x) {
            const size_t bit = size_t{x} * bits;
            // At 4 bits, pixel 0 shifts by 4 into the high half of byte 0 and pixel 1 by 0 into
            // the low half; at 1 bit, pixel 10 shifts by 5 in byte 1. A value wider than its bits
            // would spill into the pixel before it.
            packed_[bit / 8] |= static_cast<uint8_t>(row[x] << (8 - bits - bit % 8));
        }
    }
    return WriteRow(why);
}

bool PageWriter::WritePacked(const uint8_t* packed, std::string* why) {
    std::memcpy(packed_.data(), packed, packed_.size());
    // For a 1-bit page 10 pixels wide, used is 2 and the mask's low byte is 0xC0, keeping the last
    // byte's top two bits. At 0 the last byte is full and stays as it is.
    if (const unsigned used = static_cast<unsigned>((uint64_t{width_} * plan_.outputBits) % 8); used != 0)
        packed_.back() &= static_cast<uint8_t>(0xFF00u >> used);
    return WriteRow(why);
}

bool PageWriter::WriteRow(std::string* why) {
    if (TIFFWriteScanline(tif_, packed_.data(), row_, 0) != 1) {
        *why = "cannot write the converted page: " + (error_.empty() ? std::string("write failed") : error_);
        return false;
    }
    ++row_;
    return true;
}

bool PageWriter::Finish(std::string* why) {
    // TIFFClose returns no result, so the flush is done first to learn whether writing worked;
    // error_ is read after the close to catch errors reported during it.
    const bool flushed = TIFFFlush(tif_) == 1;
    TIFFClose(tif_);
    tif_ = nullptr;
    if (!flushed || !error_.empty()) {
        *why = "cannot write the converted page: " + (error_.empty() ? std::string("write failed") : error_);
        return false;
    }
    return true;
}

}  // namespace tiffconvert
