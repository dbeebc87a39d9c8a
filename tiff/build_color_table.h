// Turns a TIFF palette's colour map into the RGB colour table handed to
// the converter.
#ifndef TIFF_BUILD_COLOR_TABLE_H
#define TIFF_BUILD_COLOR_TABLE_H

#include <cstdint>

#include "host/host_services.h"
#include "tiff/tiff_info.h"

// Reads 3 * entryCount 16-bit values at info.colorMapOffset of source and
// keeps the high byte of each.  On 0 *table is an unlocked block of
// 6 * entryCount bytes whose first 3 * entryCount hold the RGB triples; on
// failure nothing is held, *table is 0 and the host's status is returned.
[[nodiscard]] Status BuildColorTable(HostFile source, const TIFFInfo& info, uint16_t entryCount, HostMem* table);

#endif
