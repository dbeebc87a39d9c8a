#include "velmora/core/buffered_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "velmora/velmora.h"

namespace velmora {

std::unique_ptr<BufferedFile> BufferedFile::Make(platform::NativeFile native, uint32_t diskSize,
                                                 bool writable) {
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kBufferSize]);
    if (!buffer) return nullptr;
    return std::unique_ptr<BufferedFile>(
        new (std::nothrow) BufferedFile(native, diskSize, writable, std::move(buffer)));
}

BufferedFile::BufferedFile(platform::NativeFile native, uint32_t diskSize, bool writable,
                           std::unique_ptr<unsigned char[]> buffer)
    : native_(native), writable_(writable), diskSize_(diskSize), buffer_(std::move(buffer)) {}

BufferedFile::~BufferedFile() {
    if (open_) (void)Close();
}

uint32_t BufferedFile::Size() const {
    if (!windowLoaded_) return diskSize_;
    return std::max(diskSize_, windowStart_ + windowValid_);
}

bool BufferedFile::CanReadFromWindow() const {
    return windowLoaded_ && position_ >= windowStart_ && position_ - windowStart_ < windowValid_;
}

// Writing may extend the valid bytes but never leave a gap inside the
// window, so that every byte below windowValid_ is file content.
bool BufferedFile::CanWriteIntoWindow() const {
    return windowLoaded_ && position_ >= windowStart_ && position_ - windowStart_ <= windowValid_ &&
           position_ - windowStart_ < kBufferSize;
}

uint32_t BufferedFile::CopyFromWindow(unsigned char* out, uint32_t count) {
    const uint32_t offset = position_ - windowStart_;
    const uint32_t n = std::min(count, windowValid_ - offset);
    std::memcpy(out, buffer_.get() + offset, n);
    position_ += n;
    return n;
}

uint32_t BufferedFile::CopyIntoWindow(const unsigned char* in, uint32_t count) {
    const uint32_t offset = position_ - windowStart_;
    const uint32_t n = std::min(count, kBufferSize - offset);
    std::memcpy(buffer_.get() + offset, in, n);
    if (dirtyEnd_ == dirtyBegin_) {
        dirtyBegin_ = offset;
        dirtyEnd_ = offset + n;
    } else {
        dirtyBegin_ = std::min(dirtyBegin_, offset);
        dirtyEnd_ = std::max(dirtyEnd_, offset + n);
    }
    windowValid_ = std::max(windowValid_, offset + n);
    position_ += n;
    return n;
}

Status BufferedFile::Flush() {
    if (dirtyEnd_ == dirtyBegin_) return 0;
    // A failed flush stays dirty, so that the failure is reported again (at
    // the latest by Close) rather than the data being dropped unnoticed.
    const Status status = platform::WriteAt(native_, buffer_.get() + dirtyBegin_,
                                            dirtyEnd_ - dirtyBegin_, windowStart_ + dirtyBegin_);
    if (status != 0) return status;
    diskSize_ = std::max(diskSize_, windowStart_ + dirtyEnd_);
    dirtyBegin_ = dirtyEnd_ = 0;
    return 0;
}

Status BufferedFile::LoadWindow(uint32_t offset) {
    if (Status status = Flush(); status != 0) return status;
    windowLoaded_ = false;
    uint32_t got = 0;
    if (offset < diskSize_) {
        const uint32_t want = std::min<uint32_t>(kBufferSize, diskSize_ - offset);
        if (Status status = platform::ReadAt(native_, buffer_.get(), want, offset, &got); status != 0)
            return status;
    }
    windowLoaded_ = true;
    windowStart_ = offset;
    windowValid_ = got;
    return 0;
}

Status BufferedFile::Read(void* buffer, uint32_t count) {
    if (count == 0) return 0;
    if (buffer == nullptr) return VelmoraBadArgument;
    if (uint64_t{position_} + count > Size()) return VelmoraEndOfFile;
    auto* out = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        uint32_t n = 0;
        if (CanReadFromWindow()) {
            n = CopyFromWindow(out, count);
        } else if (count >= kBufferSize) {
            // After the flush the file itself holds every byte asked for.
            if (Status status = Flush(); status != 0) return status;
            if (Status status = platform::ReadAt(native_, out, count, position_, &n); status != 0)
                return status;
            position_ += n;
            if (n < count) return VelmoraEndOfFile;  // shortened by someone else
        } else {
            if (Status status = LoadWindow(position_); status != 0) return status;
            if (windowValid_ == 0) return VelmoraEndOfFile;  // shortened by someone else
            n = CopyFromWindow(out, count);
        }
        out += n;
        count -= n;
    }
    return 0;
}

Status BufferedFile::Write(const void* buffer, uint32_t count) {
    if (count == 0) return 0;
    if (buffer == nullptr) return VelmoraBadArgument;
    if (!writable_) return VelmoraAccessDenied;
    if (uint64_t{position_} + count > kMaxSize) return VelmoraFileTooLarge;
    const auto* in = static_cast<const unsigned char*>(buffer);
    while (count > 0) {
        uint32_t n = 0;
        if (CanWriteIntoWindow()) {
            n = CopyIntoWindow(in, count);
        } else if (count >= kBufferSize) {
            if (Status status = Flush(); status != 0) return status;
            // The window may overlap what is written now; drop it.
            windowLoaded_ = false;
            if (Status status = platform::WriteAt(native_, in, count, position_); status != 0)
                return status;
            diskSize_ = std::max(diskSize_, position_ + count);
            position_ += count;
            n = count;
        } else {
            if (Status status = LoadWindow(position_); status != 0) return status;
            n = CopyIntoWindow(in, count);
        }
        in += n;
        count -= n;
    }
    return 0;
}

Status BufferedFile::Close() {
    const Status flushed = Flush();
    open_ = false;
    const Status closed = platform::Close(native_);
    return flushed != 0 ? flushed : closed;
}

}  // namespace velmora
