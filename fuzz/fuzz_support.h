// What both fuzz targets share: a private folder for their files, and the
// check that an import left nothing behind.
#ifndef FUZZ_FUZZ_SUPPORT_H
#define FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzsupport {

// A private folder made once per process; it is also TMPDIR, so that the
// decoder's temporary files land in it.
const std::string& WorkDir();

void WriteInput(const std::string& path, const uint8_t* data, size_t size);

// Aborts (a finding) when a file is open, a block live, a block was freed
// while locked, or a temporary file was left in the work folder.
void CheckNothingLeft();

}  // namespace fuzzsupport

#endif
