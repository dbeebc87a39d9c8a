// --convert: a page the filter refuses for its compression or layout is
// rewritten through libtiff into a temporary TIFF that the filter imports,
// and the temporary file goes again on every path.
#ifndef TOOLS_CLI_PAGE_CONVERSION_H
#define TOOLS_CLI_PAGE_CONVERSION_H

#include <cstdint>
#include <functional>
#include <string>

#include "host/host_services.h"
#include "tools/cli/status_display.h"

namespace cli {

// The filter's refusals (docs/import-rules.md) of what libtiff may decode:
// compression, layout, tiles (no StripOffsets), orientation, sample sizes
// and plane counts it does not take.  Damage and size are not among them.
// The program sees the filter's installed interface only, so the codes
// are written here; a test holds them to the filter's own.
inline constexpr Status RefusalsConversionMayCure[] = {
    0x1D09,  // Unsupported Compression Method
    0x1D01,  // Unsupported Bitmap Format
    0x1D07,  // no StripOffsets (tiles)
    0x1D03,  // an orientation other than top-left
    0x1D05,  // more than 32 bits per sample
    0x1D04,  // a plane count it does not take
};

// Whether this build has the conversion library.
[[nodiscard]] bool ConversionAvailable();

// Imports page `page` (0-based) of source with importPath, the one call of
// the filter, first given filterSource (source itself, or a view of the
// page).  When the filter refuses the page for its compression or layout
// (or the file is a BigTIFF) and convert is set, the page is converted and
// importPath called once more with the converted file, which is removed
// before this returns.  *note gets what the failure line should add: how
// --convert would help, or why it could not.
[[nodiscard]] Status ImportPage(const std::string& source, const std::string& filterSource, uint32_t page, bool convert,
                                ImportContext& context,
                                const std::function<Status(const std::string& path)>& importPath, std::string* note);

}  // namespace cli

#endif
