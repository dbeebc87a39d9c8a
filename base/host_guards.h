// Move-only owners of host resources.  Every stage of the import holds what
// it acquires in one of these, so that each exit releases exactly what is
// held, in the order in which the owners are laid out, with no release
// repeated by hand on an early return.
#ifndef BASE_HOST_GUARDS_H
#define BASE_HOST_GUARDS_H

#include <cstdint>

#include "base/filter_status.h"
#include "host/host_services.h"

// An open host file, closed when the guard ends.
class FileGuard {
public:
    FileGuard() = default;
    explicit FileGuard(HostFile file) : file_(file) {}
    ~FileGuard() { Close(); }
    FileGuard(FileGuard&& other) noexcept : file_(other.Release()) {}
    FileGuard& operator=(FileGuard&& other) noexcept {
        if (this != &other) Replace(other.Release());
        return *this;
    }
    FileGuard(const FileGuard&) = delete;
    FileGuard& operator=(const FileGuard&) = delete;

    [[nodiscard]] HostFile Get() const { return file_; }
    [[nodiscard]] bool Held() const { return file_ != 0; }
    // For a host call that opens a file into an out argument.
    [[nodiscard]] HostFile* Receive() { return &file_; }
    [[nodiscard]] HostFile Release() {
        const HostFile file = file_;
        file_ = 0;
        return file;
    }
    // Closes the file held now and holds `file` instead.
    void Replace(HostFile file) {
        Close();
        file_ = file;
    }
    // The host releases the handle even when closing reports a failure.
    Status Close() {
        if (file_ == 0) return 0;
        return HostFileClose(Release());
    }

private:
    HostFile file_ = 0;
};

// A host memory block, unlocked while the guard holds it, freed when the
// guard ends.  Locks are taken with BlockLock, which ends first.
class BlockGuard {
public:
    BlockGuard() = default;
    explicit BlockGuard(HostMem block) : block_(block) {}
    ~BlockGuard() { Free(); }
    BlockGuard(BlockGuard&& other) noexcept : block_(other.Release()) {}
    BlockGuard& operator=(BlockGuard&& other) noexcept {
        if (this != &other) {
            Free();
            block_ = other.Release();
        }
        return *this;
    }
    BlockGuard(const BlockGuard&) = delete;
    BlockGuard& operator=(const BlockGuard&) = delete;

    [[nodiscard]] HostMem Get() const { return block_; }
    [[nodiscard]] bool Held() const { return block_ != 0; }
    // For a host call that hands a block back through an out argument.
    [[nodiscard]] HostMem* Receive() { return &block_; }
    [[nodiscard]] HostMem Release() {
        const HostMem block = block_;
        block_ = 0;
        return block;
    }
    void Free() {
        if (block_ != 0) static_cast<void>(HostMemFree(Release()));
    }

private:
    HostMem block_ = 0;
};

// One lock of a block, released when the guard ends.  Declared after the
// BlockGuard of its block, so that it unlocks before the block is freed.
class BlockLock {
public:
    BlockLock() = default;
    ~BlockLock() { Unlock(); }
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;

    // The host gives a lock no status, only an address.  A null one (a bad
    // handle, or a host that could not lock) is refused here, once for every
    // caller, rather than written through.
    [[nodiscard]] Status Lock(HostMem block) {
        Unlock();
        address_ = static_cast<uint8_t*>(HostMemLock(block));
        if (address_ == nullptr) return StatusImportIncomplete;
        block_ = block;
        return StatusSuccess;
    }
    [[nodiscard]] uint8_t* Address() const { return address_; }

private:
    void Unlock() {
        if (address_ != nullptr) static_cast<void>(HostMemUnlock(block_));
        address_ = nullptr;
        block_ = 0;
    }

    HostMem block_ = 0;
    uint8_t* address_ = nullptr;
};

// A block that one stage allocates and keeps locked while it works on it.
class LockedBlock {
public:
    [[nodiscard]] Status Allocate(uint32_t size) { return HostMemAlloc(FilterBlockType, size, block_.Receive()); }
    [[nodiscard]] Status Lock() { return lock_.Lock(block_.Get()); }
    [[nodiscard]] uint8_t* Address() const { return lock_.Address(); }

private:
    BlockGuard block_;
    BlockLock lock_;  // after the block: unlocked before it is freed
};

// The path of a temporary file, deleted when the guard ends if the file was
// created.  The buffer is the one HostFileCreateTemp fills.
class TempFileGuard {
public:
    // HostFileCreateTemp stores at most this many characters plus the
    // terminator.
    static constexpr uint16_t PathCapacity = 255;

    TempFileGuard() { path_[0] = '\0'; }
    ~TempFileGuard() {
        if (created_) static_cast<void>(HostFileDelete(path_));
    }
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;

    [[nodiscard]] char* PathBuffer() { return path_; }
    [[nodiscard]] const char* Path() const { return path_; }
    [[nodiscard]] bool Created() const { return created_; }
    void MarkCreated() { created_ = true; }

private:
    char path_[PathCapacity + 1];
    bool created_ = false;
};

#endif
