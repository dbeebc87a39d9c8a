#include "velmora/core/buffered_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "velmora/velmora.h"

namespace velmora {

std::unique_ptr<BufferedFile> BufferedFile::Make(platform::NativeFile native, uint32_t diskSize, bool writable) {
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kBufferSize]);
    if (!buffer) return nullptr;
    return std::unique_ptr<BufferedFile>(new (std::nothrow)
                                             BufferedFile(native, diskSize, writable, std::move(buffer)));
}

std::unique_ptr<BufferedFile> BufferedFile::MakeTemporary(platform::NativeFile native, uint32_t memoryLimit) {
    std::unique_ptr<BufferedFile> file = Make(native, 0, true);
    if (file) file->memoryLimit_ = memoryLimit;
    return file;
}

std::unique_ptr<BufferedFile> BufferedFile::OverBytes(const unsigned char* bytes, uint32_t size) {
    std::unique_ptr<BufferedFile> file(new (std::nothrow) BufferedFile(platform::NativeFile{}, size, false, nullptr));
    // No bytes (size 0) still make a file over bytes, one never read.
    static constexpr unsigned char kNone = 0;
    if (file) file->borrowed_ = bytes != nullptr ? bytes : &kNone;
    return file;
}

BufferedFile::BufferedFile(platform::NativeFile native, uint32_t diskSize, bool writable,
                           std::unique_ptr<unsigned char[]> buffer)
    : native_(native), writable_(writable), diskSize_(diskSize), buffer_(std::move(buffer)) {}

BufferedFile::~BufferedFile() {
    if (open_) (void)Close();
}

uint32_t BufferedFile::Size() const {
    if (InMemory()) return memorySize_;
    if (!windowLoaded_) return diskSize_;
    return std::max(diskSize_, windowStart_ + windowValid_);
}

bool BufferedFile::CanReadFromWindow() const {
    return windowLoaded_ && position_ >= windowStart_ && position_ - windowStart_ >= validBegin_ &&
           position_ - windowStart_ < windowValid_;
}

// Writing may extend the valid bytes but never leave a gap among them, so
// that every byte from validBegin_ to windowValid_ is file content.
bool BufferedFile::CanWriteIntoWindow() const {
    return windowLoaded_ && position_ >= windowStart_ && position_ - windowStart_ >= validBegin_ &&
           position_ - windowStart_ <= windowValid_ && position_ - windowStart_ < kBufferSize;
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
    const Status status =
        platform::WriteAt(native_, buffer_.get() + dirtyBegin_, dirtyEnd_ - dirtyBegin_, windowStart_ + dirtyBegin_);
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
        if (Status status = platform::ReadAt(native_, buffer_.get(), want, offset, &got); status != 0) return status;
    }
    windowLoaded_ = true;
    windowStart_ = offset;
    validBegin_ = 0;
    windowValid_ = got;
    return 0;
}

// Nothing is read: a window written is only written back from its dirty
// bytes, and the bytes before the position stay the file's, read from it
// when asked for.  Reading them in would cost a read of up to a window (of
// the document's first 64 KiB, for the rewrite of a header) for nothing.
Status BufferedFile::StartWriteWindow(uint32_t offset) {
    if (Status status = Flush(); status != 0) return status;
    windowLoaded_ = true;
    windowStart_ = offset;
    validBegin_ = windowValid_ = position_ - offset;
    return 0;
}

bool BufferedFile::WindowOverlaps(uint32_t count) const {
    return windowLoaded_ && position_ < uint64_t{windowStart_} + windowValid_ &&
           uint64_t{windowStart_} + validBegin_ < uint64_t{position_} + count;
}

bool BufferedFile::DirtyOverlaps(uint32_t count) const {
    return dirtyEnd_ != dirtyBegin_ && position_ < uint64_t{windowStart_} + dirtyEnd_ &&
           uint64_t{windowStart_} + dirtyBegin_ < uint64_t{position_} + count;
}

// Every byte below Size() is in the file or among the window's unwritten
// ones, so once those are written the file holds all that is asked for.
Status BufferedFile::ReadDirect(unsigned char* out, uint32_t count) {
    if (DirtyOverlaps(count)) {
        if (Status status = Flush(); status != 0) return status;
    }
    uint32_t got = 0;
    if (Status status = platform::ReadAt(native_, out, count, position_, &got); status != 0) return status;
    position_ += got;
    return got < count ? Status{VelmoraEndOfFile} : Status{0};  // shortened by someone else
}

// A window that holds some of the bytes written now would hold old ones;
// it is written out, so that its bytes cannot land over these later, and
// dropped.  One beside them stays, dirty or not.
Status BufferedFile::WriteDirect(const unsigned char* in, uint32_t count) {
    if (WindowOverlaps(count)) {
        if (Status status = Flush(); status != 0) return status;
        windowLoaded_ = false;
    }
    if (Status status = platform::WriteAt(native_, in, count, position_); status != 0) return status;
    diskSize_ = std::max(diskSize_, position_ + count);
    position_ += count;
    return 0;
}

Status BufferedFile::ReadMemory(unsigned char* out, uint32_t count) {
    std::memcpy(out, memory_.get() + position_, count);
    position_ += count;
    return 0;
}

// Fresh memory costs a fault per page at its first write (256 for a page's
// megabyte of rows). Asked for ahead of the writes, in steps that double
// from one page to 256 KiB as the file grows, the pages come a few calls
// in all, and a small file is given little more than it holds.
void BufferedFile::PrepareMemoryUpTo(uint32_t end) {
    if (end <= memoryPrepared_) return;
    const uint32_t step = std::clamp<uint32_t>(memoryPrepared_, 4096, 256 * 1024);
    const uint32_t prepared = std::min(memoryLimit_, std::max(end, memoryPrepared_ + step));
    platform::PrepareForWriting(memory_.get() + memoryPrepared_, prepared - memoryPrepared_);
    memoryPrepared_ = prepared;
}

// Bytes between the end and a position past it read as zeros, as in a file.
Status BufferedFile::WriteMemory(const unsigned char* in, uint32_t count) {
    if (!memory_) {
        memory_.reset(new (std::nothrow) unsigned char[memoryLimit_]);
        // Without the memory the file is an ordinary one, empty so far.
        if (!memory_) {
            memoryLimit_ = 0;
            return Write(in, count);
        }
    }
    PrepareMemoryUpTo(position_ + count);
    if (position_ > memorySize_) std::memset(memory_.get() + memorySize_, 0, position_ - memorySize_);
    std::memcpy(memory_.get() + position_, in, count);
    position_ += count;
    memorySize_ = std::max(memorySize_, position_);
    return 0;
}

Status BufferedFile::Spill() {
    if (memorySize_ != 0) {
        if (Status status = platform::WriteAt(native_, memory_.get(), memorySize_, 0); status != 0) return status;
    }
    diskSize_ = memorySize_;
    memoryLimit_ = 0;
    memorySize_ = 0;
    memoryPrepared_ = 0;
    memory_.reset();
    return 0;
}

const unsigned char* BufferedFile::BytesInMemory(uint32_t count) const {
    if (uint64_t{position_} + count > Size()) return nullptr;
    if (InMemory()) return memory_ ? memory_.get() + position_ : nullptr;
    return borrowed_ != nullptr ? borrowed_ + position_ : nullptr;
}

Status BufferedFile::Read(void* buffer, uint32_t count) {
    if (count == 0) return 0;
    if (buffer == nullptr) return VelmoraBadArgument;
    if (uint64_t{position_} + count > Size()) return VelmoraEndOfFile;
    auto* out = static_cast<unsigned char*>(buffer);
    if (InMemory()) return ReadMemory(out, count);
    if (borrowed_ != nullptr) {
        std::memcpy(out, borrowed_ + position_, count);
        position_ += count;
        return 0;
    }
    while (count > 0) {
        uint32_t n = 0;
        if (CanReadFromWindow()) {
            // Bytes already in the buffer cost one copy either way.
            n = CopyFromWindow(out, count);
        } else if (count >= kDirectBytes) {
            return ReadDirect(out, count);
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

// Linux keeps a file's cached pages in blocks as large as its writes are
// aligned: 64 MiB appended in 64 KiB writes at multiples of 64 KiB cost the
// system about 20 ms here, at other offsets 29 to 38 ms.  So a window for
// writing starts at a multiple of its size, its bytes before the position
// left on the file, unless the position lies past the end, where the bytes
// between would be a gap in the file.
uint32_t BufferedFile::WriteWindowStart() const {
    return position_ <= Size() ? position_ - position_ % kBufferSize : position_;
}

Status BufferedFile::Write(const void* buffer, uint32_t count) {
    if (count == 0) return 0;
    if (buffer == nullptr) return VelmoraBadArgument;
    if (!writable_) return VelmoraAccessDenied;
    if (uint64_t{position_} + count > kMaxSize) return VelmoraFileTooLarge;
    const auto* in = static_cast<const unsigned char*>(buffer);
    if (InMemory()) {
        if (uint64_t{position_} + count <= memoryLimit_) return WriteMemory(in, count);
        if (Status status = Spill(); status != 0) return status;
    }
    while (count > 0) {
        uint32_t n = 0;
        if (CanWriteIntoWindow()) {
            n = CopyIntoWindow(in, count);
        } else if (count >= kBufferSize) {
            return WriteDirect(in, count);
        } else {
            if (Status status = StartWriteWindow(WriteWindowStart()); status != 0) return status;
            n = CopyIntoWindow(in, count);
        }
        in += n;
        count -= n;
    }
    return 0;
}

Status BufferedFile::Close() {
    open_ = false;
    if (borrowed_ != nullptr) return 0;
    const Status flushed = Flush();
    const Status closed = platform::Close(native_);
    return flushed != 0 ? flushed : closed;
}

}  // namespace velmora
