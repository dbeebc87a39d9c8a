// One open file with one buffer: a window of up to kBufferSize bytes of the
// file, of which a stretch may be dirty.  Reads and writes inside the window
// and every seek cost no system call; a row-at-a-time writer costs one per
// window.  Reads of kDirectBytes or more that the window does not hold go
// straight into the caller's buffer: the copy out of the buffer would cost
// more than the system call it saves (a converter reads bands of 32 KiB).
// Writes smaller than a window go through it, 32 KiB bands too: written
// straight at the offsets where they fall they cost the system more than
// the copy saves, and the window writes the file in aligned blocks (see
// WriteWindowStart).
//
// A temporary file may instead keep its first bytes in memory: while it
// holds no more than its memory limit, reads and writes are copies and the
// native file stays empty (it only holds the name); the write that would
// pass the limit first writes those bytes to the native file, which from
// then on is buffered as any other.  A temporary file is read back by its
// creator and then deleted, so the bytes kept in memory are never written
// out at all when it stays small.
#ifndef VELMORA_CORE_BUFFERED_FILE_H
#define VELMORA_CORE_BUFFERED_FILE_H

#include <cstdint>
#include <memory>

#include "velmora/core/platform_file.h"

namespace velmora {

class BufferedFile {
public:
    static constexpr uint32_t kBufferSize = 64 * 1024;
    static constexpr uint32_t kDirectBytes = kBufferSize / 4;
    // Offsets and sizes are 32-bit in the host interface: no byte of a file
    // may lie at or beyond 4 GiB.
    static constexpr uint64_t kMaxSize = 0xFFFFFFFFu;

    // Takes native over; null when the buffer cannot be had (native is then
    // still the caller's).
    [[nodiscard]] static std::unique_ptr<BufferedFile> Make(platform::NativeFile native, uint32_t diskSize,
                                                            bool writable);
    // A new, empty temporary file open for reading and writing that keeps
    // up to memoryLimit bytes in memory (see above).
    [[nodiscard]] static std::unique_ptr<BufferedFile> MakeTemporary(platform::NativeFile native, uint32_t memoryLimit);
    // A read-only file whose bytes are the size at bytes, which stay the
    // caller's and outlive it; no native file.  Null without memory.
    [[nodiscard]] static std::unique_ptr<BufferedFile> OverBytes(const unsigned char* bytes, uint32_t size);
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;
    // Closes without reporting; Close is the way to learn of a failure.
    ~BufferedFile();

    [[nodiscard]] Status Read(void* buffer, uint32_t count);
    [[nodiscard]] Status Write(const void* buffer, uint32_t count);
    void Seek(uint32_t offset) { position_ = offset; }
    // The count bytes at the position where the file keeps them in memory
    // (a temporary file that has not spilled, or a file over bytes), to be
    // read in place while no call changes the file; null where it does not.
    [[nodiscard]] const unsigned char* BytesInMemory(uint32_t count) const;
    [[nodiscard]] uint32_t Tell() const { return position_; }
    // The end offset, counting writes still in the buffer.
    [[nodiscard]] uint32_t Size() const;
    // Flushes and closes the native file, which is closed even on failure.
    [[nodiscard]] Status Close();

private:
    BufferedFile(platform::NativeFile native, uint32_t diskSize, bool writable,
                 std::unique_ptr<unsigned char[]> buffer);

    [[nodiscard]] bool InMemory() const { return memoryLimit_ != 0; }
    [[nodiscard]] Status ReadMemory(unsigned char* out, uint32_t count);
    [[nodiscard]] Status WriteMemory(const unsigned char* in, uint32_t count);
    void PrepareMemoryUpTo(uint32_t end);
    // Writes the bytes kept in memory to the native file and buffers it
    // from then on; stays in memory when that write fails.
    [[nodiscard]] Status Spill();

    [[nodiscard]] Status Flush();
    // Makes the window start at offset, holding what the file has there.
    [[nodiscard]] Status LoadWindow(uint32_t offset);
    // Makes the window start at offset, at or before the position, for
    // writing at the position.
    [[nodiscard]] Status StartWriteWindow(uint32_t offset);
    [[nodiscard]] uint32_t WriteWindowStart() const;
    [[nodiscard]] bool CanReadFromWindow() const;
    [[nodiscard]] bool CanWriteIntoWindow() const;
    uint32_t CopyFromWindow(unsigned char* out, uint32_t count);
    uint32_t CopyIntoWindow(const unsigned char* in, uint32_t count);
    // Whether any window byte, or any not yet written, lies in the count
    // bytes from the position.
    [[nodiscard]] bool WindowOverlaps(uint32_t count) const;
    [[nodiscard]] bool DirtyOverlaps(uint32_t count) const;
    // The whole rest of a call, between the caller and the file.
    [[nodiscard]] Status ReadDirect(unsigned char* out, uint32_t count);
    [[nodiscard]] Status WriteDirect(const unsigned char* in, uint32_t count);

    platform::NativeFile native_;
    bool open_ = true;
    bool writable_;
    uint32_t diskSize_;  // what the native file holds, as far as we know
    uint32_t position_ = 0;

    std::unique_ptr<unsigned char[]> buffer_;
    bool windowLoaded_ = false;
    uint32_t windowStart_ = 0;  // file offset of buffer_[0]
    // buffer_[validBegin_, windowValid_) holds file content; a window made
    // for writing leaves the bytes before its first write on the file.
    uint32_t validBegin_ = 0;
    uint32_t windowValid_ = 0;
    uint32_t dirtyBegin_ = 0;   // buffer_[dirtyBegin_, dirtyEnd_) not yet written
    uint32_t dirtyEnd_ = 0;

    // While memoryLimit_ is not 0 the file's bytes are memory_[0,
    // memorySize_), memory_ (memoryLimit_ bytes) being had on the first
    // write, and the native file is empty.
    uint32_t memoryLimit_ = 0;
    uint32_t memorySize_ = 0;
    // memory_[0, memoryPrepared_) asked of the system ahead of its writes.
    uint32_t memoryPrepared_ = 0;
    std::unique_ptr<unsigned char[]> memory_;

    // A file over bytes (OverBytes): diskSize_ of them, read in place.
    const unsigned char* borrowed_ = nullptr;
};

}  // namespace velmora

#endif
