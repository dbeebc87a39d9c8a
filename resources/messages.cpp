// The filter's string table (US English): one message per status of the
// filter's range, under the status code itself as the text number.  The host
// finds it through the module handle by its exported name.  The list is
// base/filter_messages.inc.
#include "host/host_services.h"

extern "C" {

__attribute__((visibility("default"))) extern const HostStringEntry HostStringTable[];

const HostStringEntry HostStringTable[] = {
#define FILTER_MESSAGE(name, code, text) {code, text},
#include "base/filter_messages.inc"
#undef FILTER_MESSAGE
    {0, nullptr},
};

}  // extern "C"
