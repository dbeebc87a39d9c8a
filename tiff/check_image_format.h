// The acceptance rules: which images the filter imports, and the
// photometric interpretation the later stages and the converter receive.
#ifndef TIFF_CHECK_IMAGE_FORMAT_H
#define TIFF_CHECK_IMAGE_FORMAT_H

#include <cstdint>

#include "host/host_services.h"
#include "tiff/tiff_info.h"

// 0 when the image is accepted.  A compression other than 1 and 2 is
// StatusBadCompression whatever else the image has; then a plane count the
// reader could not lay out (info.deferredRefusal); then the layout rules:
// StatusUnsupportedFormat for layouts the converter does not read,
// StatusInvalidTIFF for a palette image without a colour map.  May set
// info.photometric to 2.  *paletteSize is the palette's entry count (16 or
// 256) for an accepted palette image, else 0.  What these rules cannot see
// is CheckPixelData's, after the colour map has been read.
[[nodiscard]] Status CheckImageFormat(TIFFInfo& info, uint16_t* paletteSize);

#endif
