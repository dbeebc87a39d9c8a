// Source views: names that HostFileOpenRead opens as an existing TIFF file
// whose header gives another directory as the first, so that a host can
// hand the filter any page of a multi-page file without copying it.  The
// names lie in a namespace of their own that never reaches the file system.
#ifndef VELMORA_CORE_SOURCE_VIEWS_H
#define VELMORA_CORE_SOURCE_VIEWS_H

#include <cstdint>
#include <string>

#include "host/host_services.h"

namespace velmora::views {

// TIFF 6.0 header: bytes 4 to 7 hold the offset of the first directory.
inline constexpr uint32_t kFirstDirectoryAt = 4;

struct View {
    std::string path;
    uint8_t firstDirectory[4];  // in the file's byte order
    // A view of bytes in memory (the caller's) instead of a file: path is
    // empty and the first directory is the bytes' own.
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
};

// Whether name lies in the views' namespace, registered or not.
[[nodiscard]] bool IsViewName(const char* name);
// The view registered under name; false when there is none.
[[nodiscard]] bool Find(const char* name, View* view);

}  // namespace velmora::views

#endif
