// Pages the filter refuses for their compression or layout are rewritten
// through libtiff into a temporary TIFF that the filter imports (the
// default where the build has libtiff; --no-convert leaves the filter's
// verdict), and the temporary file goes again on every path.
#ifndef TOOLS_CLI_PAGE_CONVERSION_H
#define TOOLS_CLI_PAGE_CONVERSION_H

#include <cstdint>
#include <functional>
#include <string>

#include "host/host_services.h"
#include "tools/cli/console/exit_status.h"
#include "tools/cli/console/status_display.h"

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

// How refused pages are treated.
struct ConversionChoice {
    bool convert = false;  // convert what the filter refuses and libtiff decodes
    bool strict = false;   // ... but refuse a page libtiff decodes only with warnings
};

// What became of one page.
struct PageImport {
    Status status = 0;
    std::string converted;  // why it went through libtiff ("LZW"); empty when the filter took it as it is
    std::string warning;    // libtiff's first warning while decoding it, when converted
    std::string note;       // what the failure line adds: how conversion would help, or why it could not
};

// What conversion makes of page `page` (0-based) of source, which the
// filter refused as it is with `refusal`.  When the refusal is one of its
// compression or layout (or the file is a BigTIFF) and choice.convert is
// set, the page is converted and importPath, the one call of the filter,
// given the converted file, which is removed before this returns;
// otherwise the refusal stands, with a note of what conversion would do.
[[nodiscard]] PageImport ConvertRefusedPage(const std::string& source, uint32_t page, Status refusal,
                                            const ConversionChoice& choice, ImportContext& context,
                                            const std::function<Status(const std::string& path)>& importPath);

// The lines said of a page that went through libtiff: how, with -v, and
// libtiff's warning while decoding it, always.  label names the page as
// other lines do; pageName is "x.tif page 1".
inline void SayConversion(const std::string& label, const std::string& pageName, const PageImport& page,
                          const std::string& where) {
    if (page.converted.empty()) return;
    PrintDetail(label + ": imported through libtiff (" + page.converted + ") into " + where);
    if (!page.warning.empty()) PrintError(pageName + ": imported with libtiff's warning: " + page.warning);
}

}  // namespace cli

#endif
