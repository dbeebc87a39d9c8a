// The registry of source views.  Views are added and removed by the host's
// threads while imports on other threads open theirs, so every access holds
// the registry's mutex; an open view is a file of its own and needs none.
#include "velmora/core/source_views.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "velmora/core/platform_file.h"
#include "velmora/velmora.h"

namespace velmora::views {
namespace {

constexpr char kPrefix[] = VELMORA_SOURCE_VIEW_PREFIX;
constexpr size_t kPrefixLength = sizeof kPrefix - 1;
// TIFF 6.0 header: byte 0 is the byte-order mark.
constexpr uint32_t kHeaderSize = 8;
constexpr uint8_t kBigEndianMark = 0x4D;
constexpr uint8_t kLittleEndianMark = 0x49;

std::mutex registryMutex;
std::map<std::string, View>& Registry() {
    static std::map<std::string, View> registry;
    return registry;
}
std::atomic<uint64_t> nextView{1};

// Reads the header's byte-order mark; the offset is stored in that order.
Status ReadByteOrder(const char* path, bool* bigEndian) {
    platform::NativeFile native;
    uint64_t size = 0;
    if (Status opened = platform::OpenExisting(path, platform::Access::ReadOnly, &native, &size); opened != 0)
        return opened;
    uint8_t header[kHeaderSize] = {};
    uint32_t got = 0;
    const Status read = platform::ReadAt(native, header, kHeaderSize, 0, &got);
    (void)platform::Close(native);
    if (read != 0) return read;
    if (got < kHeaderSize) return VelmoraEndOfFile;
    if (header[0] != kBigEndianMark && header[0] != kLittleEndianMark) return VelmoraBadArgument;
    *bigEndian = header[0] == kBigEndianMark;
    return 0;
}

// Registers view under a new name, which goes to name.
Status Register(View view, char* name, uint32_t capacity) {
    const std::string viewName = kPrefix + std::to_string(nextView++);
    if (viewName.size() + 1 > capacity) return VelmoraPathTooLong;
    {
        std::lock_guard lock(registryMutex);
        Registry().emplace(viewName, std::move(view));
    }
    std::memcpy(name, viewName.c_str(), viewName.size() + 1);
    return 0;
}

}  // namespace

bool IsViewName(const char* name) { return name != nullptr && std::strncmp(name, kPrefix, kPrefixLength) == 0; }

bool Find(const char* name, View* view) {
    std::lock_guard lock(registryMutex);
    const auto found = Registry().find(name);
    if (found == Registry().end()) return false;
    *view = found->second;
    return true;
}

}  // namespace velmora::views

namespace views = velmora::views;

extern "C" Status VelmoraAddSourceView(const char* path, uint32_t firstDirectory, char* name, uint32_t capacity) {
    if (name != nullptr && capacity > 0) name[0] = '\0';
    if (path == nullptr || path[0] == '\0' || name == nullptr || views::IsViewName(path)) return VelmoraBadArgument;
    bool bigEndian = false;
    if (Status order = views::ReadByteOrder(path, &bigEndian); order != 0) return order;

    views::View view{path, {}};
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndian ? 24 - 8 * i : 8 * i;
        view.firstDirectory[i] = static_cast<uint8_t>(firstDirectory >> shift);
    }
    return views::Register(std::move(view), name, capacity);
}

extern "C" Status VelmoraAddMemorySourceView(const void* bytes, uint32_t size, char* name, uint32_t capacity) {
    if (name != nullptr && capacity > 0) name[0] = '\0';
    if (name == nullptr || (bytes == nullptr && size != 0)) return VelmoraBadArgument;
    return views::Register({{}, {}, static_cast<const uint8_t*>(bytes), size}, name, capacity);
}

extern "C" Status VelmoraRemoveSourceView(const char* name) {
    if (!views::IsViewName(name)) return VelmoraBadArgument;
    std::lock_guard lock(views::registryMutex);
    return views::Registry().erase(name) == 1 ? Status{0} : Status{VelmoraFileNotFound};
}

extern "C" uint32_t VelmoraSourceViewCount(void) {
    std::lock_guard lock(views::registryMutex);
    return static_cast<uint32_t>(views::Registry().size());
}
