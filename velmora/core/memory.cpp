// Memory blocks by handle.  Every operation holds the table's mutex: they
// are short, and a lock count must not change under a concurrent free.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "velmora/core/breaches.h"
#include "velmora/core/handle_table.h"
#include "velmora/core/internal.h"
#include "velmora/velmora.h"

namespace velmora::internal {
namespace {

// The largest block: far above what an import needs (a 65535-entry table
// of 24-byte entries is 1.5 MiB) and low enough that a size taken from a
// hostile file cannot exhaust the machine.
constexpr uint32_t kMaxBlockSize = 256u * 1024 * 1024;
constexpr uint32_t kMaxLiveBlocks = 0xFFFF;

struct FreeDeleter {
    void operator()(unsigned char* p) const { std::free(p); }
};

struct Block {
    std::unique_ptr<unsigned char, FreeDeleter> data;
    uint32_t size = 0;
    uint16_t type = 0;
    uint32_t locks = 0;
};

std::mutex tableMutex;
HandleTable<Block>& Table() {
    static HandleTable<Block> table(kMaxLiveBlocks);
    return table;
}

Block* FindBlock(HostMem handle) {
    Block* block = Table().Find(handle);
    if (block == nullptr) breaches::NoteBadHandle();
    return block;
}

}  // namespace

Status MemAlloc(uint16_t blockType, uint32_t size, HostMem* handle) {
    if (handle == nullptr) return VelmoraBadArgument;
    *handle = 0;
    if (size > kMaxBlockSize) return VelmoraOutOfMemory;
    // calloc gives the zeros for free on fresh pages; a block of size 0
    // still gets an address of its own.
    Block block;
    block.data.reset(static_cast<unsigned char*>(std::calloc(size != 0 ? size : 1, 1)));
    if (!block.data) return VelmoraOutOfMemory;
    block.size = size;
    block.type = blockType;
    std::lock_guard lock(tableMutex);
    const HostMem issued = Table().Insert(std::move(block));
    if (issued == 0) return VelmoraOutOfMemory;
    *handle = issued;
    return 0;
}

void* MemLock(HostMem handle) {
    std::lock_guard lock(tableMutex);
    Block* block = FindBlock(handle);
    if (block == nullptr) return nullptr;
    ++block->locks;
    return block->data.get();
}

Status MemUnlock(HostMem handle) {
    std::lock_guard lock(tableMutex);
    Block* block = FindBlock(handle);
    if (block == nullptr) return VelmoraBadMemHandle;
    if (block->locks == 0) {
        breaches::NoteExtraUnlock();
        return VelmoraBlockNotLocked;
    }
    --block->locks;
    return 0;
}

Status MemFree(HostMem handle) {
    std::lock_guard lock(tableMutex);
    std::optional<Block> block = Table().Remove(handle);
    if (!block) {
        breaches::NoteBadHandle();
        return VelmoraBadMemHandle;
    }
    if (block->locks != 0) {
        breaches::NoteLockedFree();
        return VelmoraBlockLocked;
    }
    return 0;
}

uint32_t MemSize(HostMem handle) {
    std::lock_guard lock(tableMutex);
    Block* block = FindBlock(handle);
    return block != nullptr ? block->size : 0;
}

}  // namespace velmora::internal

extern "C" uint32_t VelmoraLiveBlockCount(void) {
    std::lock_guard lock(velmora::internal::tableMutex);
    return velmora::internal::Table().Live();
}
