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

// Whether this build has the conversion library.
[[nodiscard]] bool ConversionAvailable();

// Imports page `page` of source with importPath, the one call of the
// filter.  When the filter refuses the page for its compression or layout
// (or the file is a BigTIFF) and convert is set, the page is converted and
// importPath called once more with the converted file, which is removed
// before this returns.  *note gets what the failure line should add: how
// --convert would help, or why it could not.
[[nodiscard]] Status ImportPage(const std::string& source, uint32_t page, bool convert, ImportContext& context,
                                const std::function<Status(const std::string& path)>& importPath, std::string* note);

// Removes every converted page still on disk.  Async-signal-safe: for the
// interrupt handler of the import.
void RemoveConvertedPagesNow() noexcept;

}  // namespace cli

#endif
