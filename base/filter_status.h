// The filter's own statuses.  Their messages live in the module's string
// table under the code itself as the text number; both come from
// base/filter_messages.inc.
#ifndef BASE_FILTER_STATUS_H
#define BASE_FILTER_STATUS_H

#include "host/host_services.h"

enum : Status {
    StatusSuccess = 0,
#define FILTER_MESSAGE(name, code, text) name = code,
#include "base/filter_messages.inc"
#undef FILTER_MESSAGE
};

// Bit 15: the status has been shown to the user.
inline constexpr Status StatusShownBit = HostStatusShownBit;

// Every block the filter allocates carries this type.
inline constexpr uint16_t FilterBlockType = 0x1D01;

#endif
