#include "tools/cli/page_conversion.h"

#include <cstdio>

#include "tools/convert/tiff_convert.h"

namespace cli {
namespace {

// A BigTIFF header: byte-order mark, then 43 in that order (the filter
// reads only classic TIFF, version 42).
bool IsBigTiff(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    unsigned char header[4] = {};
    const bool read = std::fread(header, 1, sizeof header, file) == sizeof header;
    std::fclose(file);
    if (!read) return false;
    if (header[0] == 'I' && header[1] == 'I') return header[2] == 43 && header[3] == 0;
    if (header[0] == 'M' && header[1] == 'M') return header[2] == 0 && header[3] == 43;
    return false;
}

// A refusal libtiff may cure, or any failure on a BigTIFF (the filter reads
// classic TIFF only).
bool ConversionMayCure(Status status, const std::string& source) {
    for (const Status refusal : RefusalsConversionMayCure)
        if ((status & ~HostStatusShownBit) == refusal) return true;
    return IsBigTiff(source);
}

bool LibtiffConverts(const std::string& source, uint32_t page) {
    int need = TIFF_CONVERT_NOT_NEEDED;
    return TiffPageNeedsConversion(source.c_str(), page, &need, nullptr, 0) == TIFF_CONVERT_OK &&
           need == TIFF_CONVERT_NEEDED;
}

}  // namespace

bool ConversionAvailable() { return true; }

Status ImportPage(const std::string& source, const std::string& filterSource, uint32_t page, bool convert,
                  ImportContext& context,
                  const std::function<Status(const std::string& path)>& importPath, std::string* note) {
    const Status status = importPath(filterSource);
    if (status == 0 || !ConversionMayCure(status, source)) return status;
    if (!convert) {
        if (LibtiffConverts(source, page)) *note = "; --convert imports it through libtiff";
        return status;
    }
    // An interrupt only stops the command once this import is done (see
    // CatchInterruptions), so the guard removes the page on that path too.
    char message[1024];
    TiffConvertedPage converted;
    if (converted.Convert(source.c_str(), page, message, sizeof message) != TIFF_CONVERT_OK) {
        *note = "; --convert could not convert it: " + std::string(message);
        return status;
    }
    // The refusal is replaced by what the filter makes of the converted page.
    context.shownMessage.clear();
    return importPath(converted.Path());
}

}  // namespace cli
