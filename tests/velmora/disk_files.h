// Files on disk for the file tests, read and written past the library, so
// that what the library did is checked by something else.
#ifndef TESTS_VELMORA_DISK_FILES_H
#define TESTS_VELMORA_DISK_FILES_H

#include <cstdint>
#include <string>
#include <vector>

namespace velmoratest {

using Bytes = std::vector<uint8_t>;

// n bytes that differ from their neighbours and repeat only every 251
// bytes, so that a shifted or repeated stretch does not compare equal.
Bytes Pattern(size_t n, uint8_t seed = 0);
Bytes ReadDisk(const std::string& path);
void WriteDisk(const std::string& path, const Bytes& bytes);
bool ExistsOnDisk(const std::string& path);

}  // namespace velmoratest

#endif
