// --convert in a build without libtiff (the cross builds): imports go to
// the filter alone, and --convert says it is not available.
#include "tools/cli/page_conversion.h"

namespace cli {

bool ConversionAvailable() { return false; }

Status ImportPage(const std::string&, const std::string& filterSource, uint32_t, bool, ImportContext&,
                  const std::function<Status(const std::string& path)>& importPath, std::string*) {
    return importPath(filterSource);
}

}  // namespace cli
