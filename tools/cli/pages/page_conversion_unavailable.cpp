// A build without libtiff: imports go to the filter alone, and --convert
// says it is not available.
#include "tools/cli/console/found_libraries.h"
#include "tools/cli/pages/page_conversion.h"

namespace cli {

bool ConversionAvailable() { return false; }

PageImport ConvertRefusedPage(const std::string&, uint32_t, Status refusal, const ConversionChoice&, ImportContext&,
                              const std::function<Status(const std::string& path)>&) {
    PageImport result;
    result.status = refusal;
    return result;
}

std::string DescribeConverter() { return "converter: not built in (this tiffimport was built without libtiff)"; }

}  // namespace cli
