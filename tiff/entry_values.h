// The values of a directory entry that the reader recorded but did not read.
#ifndef TIFF_ENTRY_VALUES_H
#define TIFF_ENTRY_VALUES_H

#include <cstdint>

#include "host/host_services.h"
#include "tiff/tiff_info.h"

// Values at most this many at a time.
inline constexpr uint32_t MaxEntryValuesRead = 64;

// Whether the entry is of type SHORT or LONG, the types its values are read in.
[[nodiscard]] bool HoldsShortsOrLongs(const TIFFEntryValues& entry);

// Values first to first + count - 1 (count at most MaxEntryValuesRead) of
// a SHORT or LONG entry, from its value field when all its values fit
// there, else from the file at the offset it holds.  Positions the source;
// a failing read returns the host's status, values said to lie beyond
// 4 GiB StatusInvalidTIFF.
[[nodiscard]] Status ReadEntryValues(HostFile source, const TIFFInfo& info, const TIFFEntryValues& entry,
                                     uint32_t first, uint32_t count, uint32_t* values);

#endif
