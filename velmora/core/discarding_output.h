// Discarding outputs: names that HostFileCreate and HostFileOpenWrite open as
// a file that takes every write as a file on disk would (position, size,
// seeks back and forth, the 4 GiB limit) and keeps none of the bytes, so
// that a host can learn what an import does without its document (info's
// scratch document).  The names lie in the source views' namespace, which
// never reaches the file system, and are drawn at random.
#ifndef VELMORA_CORE_DISCARDING_OUTPUT_H
#define VELMORA_CORE_DISCARDING_OUTPUT_H

#include <cstdint>
#include <memory>
#include <mutex>

#include "host/host_services.h"

namespace velmora::discarding {

// What the output holds between its openings, shared by every handle open
// on it: its size, as a file's size is the file's and not a handle's.
struct Contents {
    std::mutex mutex;
    uint32_t size = 0;
};

// One open handle of a discarding output, with the calls of BufferedFile
// that the file table makes.  Only the position is the handle's own.
class DiscardingFile {
public:
    explicit DiscardingFile(std::shared_ptr<Contents> contents) : contents_(std::move(contents)) {}

    // Bytes it was given are not kept: reading them is refused
    // (VelmoraAccessDenied), reading past the end fails as in a file.
    [[nodiscard]] Status Read(void* buffer, uint32_t count);
    [[nodiscard]] Status Write(const void* buffer, uint32_t count);
    void Seek(uint32_t offset) { position_ = offset; }
    [[nodiscard]] const unsigned char* BytesInMemory(uint32_t /*count*/) const { return nullptr; }
    [[nodiscard]] uint32_t Tell() const { return position_; }
    [[nodiscard]] uint32_t Size() const;
    [[nodiscard]] Status Close() { return 0; }

private:
    std::shared_ptr<Contents> contents_;
    uint32_t position_ = 0;
};

// The contents registered under name, null when name is none.
[[nodiscard]] std::shared_ptr<Contents> Find(const char* name);

}  // namespace velmora::discarding

#endif
