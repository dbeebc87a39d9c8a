// A build without libtiff: imports go to the filter alone, and --convert
// says it is not available.
#include "tools/cli/console/found_libraries.h"
#include "tools/cli/pages/page_conversion.h"

namespace cli {

bool ConversionAvailable() { return false; }

PageImport ImportPage(const std::string&, const std::string& filterSource, uint32_t, const ConversionChoice&,
                      ImportContext&, const std::function<Status(const std::string& path)>& importPath) {
    PageImport result;
    result.status = importPath(filterSource);
    return result;
}

std::string DescribeConverter() { return "converter: not built in (this tiffimport was built without libtiff)"; }

}  // namespace cli
