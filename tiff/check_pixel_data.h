// The rules that the layout rules cannot see, each of which keeps out a page
// that would otherwise import as a wrong picture.
#ifndef TIFF_CHECK_PIXEL_DATA_H
#define TIFF_CHECK_PIXEL_DATA_H

#include "host/host_services.h"
#include "tiff/tiff_info.h"

// Run after CheckImageFormat has accepted the image and its colour map has
// been read, so that every directory those refuse keeps their status.  In
// this order: StatusBitmapTooBig for an ImageWidth or ImageLength beyond 16
// bits; StatusInvalidTIFF for rows of no pixels; StatusUnsupportedElement
// without StripOffsets; StatusBitmapTooBig for a row beyond 65535 bytes;
// StatusUnsupportedFormat for samples that are not unsigned integers, for
// FillOrder 2 where bit order matters, and for strips that do not lie back
// to back.  Reads the SampleFormat values and the strip arrays from source;
// a failing read returns the host's status.
[[nodiscard]] Status CheckPixelData(HostFile source, const TIFFInfo& info);

#endif
