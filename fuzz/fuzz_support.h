// What the fuzz targets share: a private folder for their files, a small
// sample TIFF, and the check that an import left nothing behind.
#ifndef FUZZ_FUZZ_SUPPORT_H
#define FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzsupport {

// A private folder made once per process, in memory (/dev/shm) where the
// system has it, so that files cost no disk writes; it is also TMPDIR, so
// that the decoder's temporary files land in it.
const std::string& WorkDir();

// An 8 x 2 bilevel TIFF (TIFF 6.0 section 3), little-endian, one strip,
// that the filter imports.
std::vector<uint8_t> SampleTiff();

// Aborts, a finding, saying what broke, unless ok.
void Require(bool ok, const char* what);

void WriteInput(const std::string& path, const uint8_t* data, size_t size);
std::vector<uint8_t> ReadBytes(const std::string& path);

// Aborts (a finding) when a file is open, a block live, a block was freed
// while locked, or a temporary file was left in the work folder.
void CheckNothingLeft();

}  // namespace fuzzsupport

#endif
