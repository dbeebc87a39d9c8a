// A loadable module with a string table, exported the way a filter exports
// its own, ids deliberately out of order.
#include "host/host_services.h"

extern "C" {

__attribute__((visibility("default"))) extern const HostStringEntry HostStringTable[];

const HostStringEntry HostStringTable[] = {
    {902, "second text"},
    {17, "first text of the test module"},
    {903, ""},
    {0, nullptr},
};

}  // extern "C"
