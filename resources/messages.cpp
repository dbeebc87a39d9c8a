// The filter's string table (US English): one message per status of the
// filter's range, under the status code itself as the text number.  The host
// finds it through the module handle by its exported name.
#include "host/host_services.h"

extern "C" {

__attribute__((visibility("default"))) extern const HostStringEntry HostStringTable[];

const HostStringEntry HostStringTable[] = {
    {7425, "Unsupported Bitmap Format"},
    {7426, "Invalid TIFF Format"},
    {7427, "Unsupported Image Orientation"},
    {7428, "Unsupported number of image planes; must be 1,3, or 4"},
    {7429, "Invalid TIFF specification : Bits per sample"},
    {7430, "Bitmap Too Big"},
    {7431, "Unsupported TIFF element"},
    {7432, "Import not yet complete"},
    {7433, "Unsupported Compression Method"},
    {7434, "Invalid Compression Run length"},
    {0, nullptr},
};

}  // extern "C"
