// The page converter library (tiffconvert, with libtiff), loaded when the
// program first needs it: to walk a file's pages or to convert one.
#ifndef TOOLS_CLI_CONVERT_LIBRARY_H
#define TOOLS_CLI_CONVERT_LIBRARY_H

#include <string>

#include "tools/convert/tiff_convert.h"

namespace cli {

struct ConvertLibrary {
    decltype(&TiffConvertPageEx) convertPage = nullptr;
    decltype(&TiffPageConversionReason) conversionReason = nullptr;
    decltype(&TiffListPages) listPages = nullptr;
    decltype(&TiffConvertRemoveTemporary) removeTemporary = nullptr;
    decltype(&TiffConvertVersion) version = nullptr;  // not in every converter
    // Both or neither: a converter without them converts to files only.
    decltype(&TiffConvertPageInMemory) convertPageInMemory = nullptr;
    decltype(&TiffConvertFreePage) freePage = nullptr;
    // With the two above: the conversion and its reason from one opening.
    decltype(&TiffConvertPageWithReason) convertPageWithReason = nullptr;
    std::string loadError;                            // why it could not be loaded; empty once loaded
};

// Loaded once and kept for the life of the process; any thread.
[[nodiscard]] const ConvertLibrary& LoadConvertLibrary();

}  // namespace cli

#endif
