// Reads the TIFF header and the first image file directory into a TIFFInfo.
#ifndef TIFF_READ_TIFF_INFO_H
#define TIFF_READ_TIFF_INFO_H

#include "host/host_services.h"
#include "tiff/tiff_info.h"

// `source` is open for reading and positioned at the start of the file.  On
// 0 `info` describes the image, or holds in info.deferredRefusal why it
// cannot be laid out (the acceptance rules report that after the
// compression); on any other status nothing of it is valid.
// Reads only; the caller closes the source.
[[nodiscard]] Status ReadTIFFInfo(TIFFInfo& info, HostFile source);

// The number of bits needed to write `value`: 0 for 0, 8 for 255, 16 for 65535.
[[nodiscard]] uint16_t BitLength(uint16_t value);

#endif
