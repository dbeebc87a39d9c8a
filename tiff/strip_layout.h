// Whether a page's strips lie where the filter reads them: as one block
// from the first strip's offset on.
#ifndef TIFF_STRIP_LAYOUT_H
#define TIFF_STRIP_LAYOUT_H

#include "host/host_services.h"
#include "tiff/tiff_info.h"

// 0 when every strip begins where the one before it ends (TIFF 6.0 lets
// strips lie anywhere; the filter takes the pixel data as one block).  An
// uncompressed strip must hold exactly its rows, the page's last strip at
// least them; StripByteCounts that are missing or have fewer values than
// there are strips, and counts of 0, are taken as exactly the rows of each
// uncompressed strip, while compressed strips without them cannot be placed.
// Strips beyond those that RowsPerStrip gives are passed over; fewer are
// refused.  Refusals are
// StatusUnsupportedFormat; a failing read of the strip arrays returns the
// host's status.  A page of one strip passes whatever its byte count says.
// Reads `source`; info describes a page the acceptance rules took, with
// StripOffsets and rows that fit bytesPerRow.
[[nodiscard]] Status CheckStripsBackToBack(HostFile source, const TIFFInfo& info);

#endif
