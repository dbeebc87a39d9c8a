// Where the converter builds its records before they go to the output: a
// buffer written out in pieces that end at multiples of kWriteAlignment in
// the file, and at least that large.  A write that large goes straight to
// the system rather than being copied through velmora's file buffer, and
// one that ends on that boundary fills the file's pages whole, where one
// that stops inside them costs the system a partial page each time: on the
// machines measured, writing a large image took half as long again with the
// same writes a few bytes off the boundary.
#ifndef VELMORA_CONVERT_RECORD_STAGE_H
#define VELMORA_CONVERT_RECORD_STAGE_H

#include <cstdint>
#include <memory>

#include "host/host_services.h"

namespace velmora::convert {

class RecordStage {
public:
    // The size of velmora's file buffer, which writes of this much bypass.
    static constexpr uint32_t kWriteAlignment = 64 * 1024;
    // Written out once it holds this much: after the first write, which
    // only reaches the first boundary, each write is whole alignments,
    // whatever the sizes of the records.  More would save moving the rest
    // to the front (about half a band per write) at the cost of memory.
    static constexpr uint32_t kFlushBytes = kWriteAlignment;

    // Records go to `output` from `position`, where it stands.
    RecordStage(HostFile output, uint32_t position) : output_(output), start_(position) {}

    // Room for records of up to `largest` bytes, each after a pad byte.
    [[nodiscard]] Status Allocate(uint32_t largest);
    // Writes what ends at the last boundary once the stage holds
    // kFlushBytes, keeping the rest; then there is room for one record.
    [[nodiscard]] Status MakeRoom();
    // The next `bytes` (at most the largest given, and one pad byte before
    // them) of the stage, to be filled by the caller.
    [[nodiscard]] uint8_t* Append(uint32_t bytes);
    // The file offset the next byte appended goes to.
    [[nodiscard]] uint32_t Position() const { return start_ + staged_; }
    // Writes everything staged.
    [[nodiscard]] Status Flush();

private:
    [[nodiscard]] Status Write(uint32_t bytes);

    HostFile output_;
    uint32_t start_;  // file offset of buffer_[0]
    uint32_t staged_ = 0;
    std::unique_ptr<uint8_t[]> buffer_;
};

}  // namespace velmora::convert

#endif
