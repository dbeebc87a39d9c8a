// The filter's own statuses.  Their messages live in the module's string
// table under the code itself as the text number.
#ifndef BASE_FILTER_STATUS_H
#define BASE_FILTER_STATUS_H

#include "host/host_services.h"

enum : Status {
    StatusSuccess = 0,
    StatusUnsupportedFormat = 0x1D01,
    StatusInvalidTIFF = 0x1D02,
    StatusBadOrientation = 0x1D03,
    StatusBadPlaneCount = 0x1D04,
    StatusBadBitsPerSample = 0x1D05,
    StatusBitmapTooBig = 0x1D06,
    StatusUnsupportedElement = 0x1D07,
    StatusImportIncomplete = 0x1D08,
    StatusBadCompression = 0x1D09,
    StatusBadRunLength = 0x1D0A,
};

// Bit 15: the status has been shown to the user.
inline constexpr Status StatusShownBit = 0x8000;

// Every block the filter allocates carries this type.
inline constexpr uint16_t FilterBlockType = 0x1D01;

#endif
