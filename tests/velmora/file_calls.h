// Calls on an open file for the file tests: a write or read at an offset,
// and reads and writes of random sizes at random places, each checked
// against a plain array that models the file.
#ifndef TESTS_VELMORA_FILE_CALLS_H
#define TESTS_VELMORA_FILE_CALLS_H

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "host/host_services.h"
#include "tests/velmora/disk_files.h"

namespace velmoratest {

// Seeks to offset and writes bytes there; the first failing status.
[[nodiscard]] Status WriteAt(HostFile file, uint32_t offset, const Bytes& bytes);
// Seeks to offset and reads count bytes, failing the test when it cannot.
[[nodiscard]] Bytes ReadAt(HostFile file, uint32_t offset, uint32_t count);

// A number below its argument, drawn from the run's generator.
using Pick = std::function<uint32_t(uint32_t)>;

struct RandomCalls {
    std::vector<uint32_t> sizes;  // each call's count is one of these
    int calls = 0;
    uint32_t seed = 0;
    // Before a call: where to seek (given the position and the file's
    // size), or nothing to go on from where the last call ended.
    std::function<std::optional<uint32_t>(uint32_t position, uint32_t size, const Pick& pick)> seek;
    // From this size on every call reads, so that the file stays small.
    uint64_t readOnlyFrom = UINT64_MAX;
};

// Makes the calls on file, which holds model and stands at position; a
// refused read must be one past the end.  Fails the test at the first call
// whose bytes or size differ from the model, which it keeps up to date.
void RunRandomCalls(HostFile file, Bytes& model, uint32_t position, const RandomCalls& calls);

}  // namespace velmoratest

#endif
