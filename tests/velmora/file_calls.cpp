/*
 * Drives an open file through seeks, reads and writes, and holds what comes back against a byte
 * array in memory. The random run keeps its own copy of the position, which moves by a seek or by
 * the bytes of a successful call. Its numbers come from a seeded generator, so a failing run can
 * be repeated with the same seed.
 */
#include "tests/velmora/file_calls.h"

#include <algorithm>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "velmora/velmora.h"

namespace velmoratest {

Status WriteAt(HostFile file, uint32_t offset, const Bytes& bytes) {
    if (Status status = HostFileSeek(file, offset)) return status;
    return HostFileWrite(file, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

Bytes ReadAt(HostFile file, uint32_t offset, uint32_t count) {
    Bytes bytes(count);
    // EXPECT rather than ASSERT, because an ASSERT returns without a value and so compiles only in
    // a void function.
    EXPECT_EQ(HostFileSeek(file, offset), 0);
    EXPECT_EQ(HostFileRead(file, bytes.data(), count), 0) << "at " << offset << " count " << count;
    return bytes;
}

void RunRandomCalls(HostFile file, Bytes& model, uint32_t position, const RandomCalls& calls) {
    std::mt19937 random(calls.seed);
    // The argument must not be 0, so calls.sizes must hold at least one size.
    const Pick pick = [&](uint32_t below) { return static_cast<uint32_t>(random() % below); };
    for (int call = 0; call < calls.calls; ++call) {
        SCOPED_TRACE("call " + std::to_string(call) + " at " + std::to_string(position));
        if (const auto to = calls.seek(position, static_cast<uint32_t>(model.size()), pick)) {
            position = *to;
            ASSERT_EQ(HostFileSeek(file, position), 0);
        }
        const uint32_t count = calls.sizes[pick(static_cast<uint32_t>(calls.sizes.size()))];
        if (pick(2) == 0 || model.size() > calls.readOnlyFrom) {
            Bytes back(count);
            const Status status = HostFileRead(file, back.data(), count);
            // Summed in 64 bits: position 0xFFFFFFFF plus count 1 would wrap to 0 in 32 bits and
            // pass for a read inside the file.
            if (uint64_t{position} + count > model.size()) {
                ASSERT_EQ(status, VelmoraEndOfFile);
                continue;  // a refused read leaves the position
            }
            ASSERT_EQ(status, 0);
            ASSERT_TRUE(std::equal(back.begin(), back.end(), model.begin() + position)) << "read " << count;
        } else {
            const Bytes bytes = Pattern(count, static_cast<uint8_t>(call));
            ASSERT_EQ(HostFileWrite(file, bytes.data(), count), 0);
            // A write past the end leaves zeros: 2 bytes at position 1000 grow an empty model to
            // 1002.
            if (model.size() < position + count) model.resize(position + count, 0);
            std::copy(bytes.begin(), bytes.end(), model.begin() + position);
        }
        // The position is checked by the bytes of the next call.
        position += count;
        uint32_t size = 0;
        ASSERT_EQ(HostFileSize(file, &size), 0);
        ASSERT_EQ(size, model.size());
    }
}

}  // namespace velmoratest
