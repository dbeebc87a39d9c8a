/* The conversion library called from C, as a host built with a C compiler
 * calls it: the header must be valid C. */
#include "tools/convert/tiff_convert.h"

int ConvertAndRemoveFromC(const char* source, char* message, size_t messageCapacity) {
    char temp[4096];
    int need = -1;
    int result = TiffPageNeedsConversion(source, 0, &need, message, messageCapacity);
    if (result != TIFF_CONVERT_OK || need != TIFF_CONVERT_NEEDED) return -1;
    result = TiffConvertPage(source, 0, temp, sizeof temp, message, messageCapacity);
    if (result != TIFF_CONVERT_OK) return result;
    return TiffConvertRemoveTemporary(temp) == 0 ? TIFF_CONVERT_OK : -2;
}
