#include "velmora/convert/record_stage.h"

#include <cstring>
#include <new>

#include "velmora/core/internal.h"
#include "velmora/velmora.h"

namespace velmora::convert {

Status RecordStage::Allocate(uint32_t largest) {
    // Below kFlushBytes before MakeRoom returns, plus one pad byte and one
    // record: a record is at most 14 + 131070 bytes (band_layout.cpp), so
    // no overflow.
    buffer_.reset(new (std::nothrow) uint8_t[kFlushBytes + 1 + largest]);
    return buffer_ ? 0 : VelmoraOutOfMemory;
}

Status RecordStage::MakeRoom() {
    if (staged_ < kFlushBytes) { return 0; }
    // The stage holds at least one alignment, so a boundary lies past
    // start_ and within it.
    const uint32_t boundary = Position() & ~(kWriteAlignment - 1);
    return Write(boundary - start_);
}

uint8_t* RecordStage::Append(uint32_t bytes) {
    uint8_t* at = buffer_.get() + staged_;
    staged_ += bytes;
    return at;
}

Status RecordStage::Flush() { return Write(staged_); }

Status RecordStage::Write(uint32_t bytes) {
    if (bytes == 0) { return 0; }
    if (const Status status = internal::FileWrite(output_, buffer_.get(), bytes); status != 0) { return status; }
    std::memmove(buffer_.get(), buffer_.get() + bytes, staged_ - bytes);
    start_ += bytes;
    staged_ -= bytes;
    return 0;
}

}  // namespace velmora::convert
