// A build without libtiff (the cross builds): imports go to the filter
// alone, and --convert says it is not available.
#include "tools/cli/pages/page_conversion.h"

namespace cli {

bool ConversionAvailable() { return false; }

PageImport ImportPage(const std::string&, const std::string& filterSource, uint32_t, const ConversionChoice&,
                      ImportContext&, const std::function<Status(const std::string& path)>& importPath) {
    PageImport result;
    result.status = importPath(filterSource);
    return result;
}

}  // namespace cli
