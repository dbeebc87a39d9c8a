// The conversion behind tiff_convert.h's C interface, with what the
// interface fixes left open: the file may be bytes in memory, and the
// limits smaller (the fuzz target takes both, so that each run is quick
// and touches no file but the converted page).
#ifndef TOOLS_CONVERT_CONVERT_PAGE_H
#define TOOLS_CONVERT_CONVERT_PAGE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/convert/page_layout.h"

namespace tiffconvert {

// A TIFF file as libtiff is to read it: the file at name, or, when bytes
// is set, those bytes (name then only names them in messages).
struct SourceFile {
    std::string name;
    const uint8_t* bytes = nullptr;
    size_t size = 0;
};

// A TiffConvertResult and, on failure, the message.
struct Outcome {
    int result = 0;
    std::string message;
};

// A converted page kept in memory (TiffConvertPageInMemory): one whose
// pixels come to at most limit bytes comes back as the whole TIFF file in
// bytes (std::malloc's, the caller's), a larger one in a temporary file.
struct MemoryOutput {
    uint64_t limit = 0;
    uint8_t* bytes = nullptr;
    size_t size = 0;
};

// TiffConvertPageEx: the converted page's path in *tempPath, libtiff's
// first warning while decoding it in *warning; flags are TiffConvertFlag's.
// With memory, a page small enough for it goes there instead, *tempPath
// left empty.  With reason, *reason says what JudgePage would say of the
// page, from the same opening of the source, once the page is opened.
[[nodiscard]] Outcome ConvertPage(const SourceFile& source, uint32_t page, const PageLimits& limits, unsigned flags,
                                  std::string* tempPath, std::string* warning, MemoryOutput* memory = nullptr,
                                  std::string* reason = nullptr);

// TiffPageConversionReason: *reason says why the page needs converting,
// and stays empty when the filter takes it as it is.
[[nodiscard]] Outcome JudgePage(const SourceFile& source, uint32_t page, const PageLimits& limits, std::string* reason);

}  // namespace tiffconvert

#endif
