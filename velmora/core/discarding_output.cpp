// The registry of discarding outputs and the file each opening gives.  A
// name is added and removed by the host while the filter may open it on
// another thread, so the registry is used under its mutex; an open handle
// holds the contents it opened and needs the registry no more.
#include "velmora/core/discarding_output.h"

#include <cstring>
#include <map>
#include <string>

#include "velmora/core/buffered_file.h"
#include "velmora/core/platform_file.h"
#include "velmora/velmora.h"

namespace velmora::discarding {
namespace {

// 128 bits drawn at random: no name that a user could give, nor one guessed
// in this process, opens an output registered by another part of it.
constexpr size_t kRandomBytes = 16;

std::mutex registryMutex;
std::map<std::string, std::shared_ptr<Contents>>& Registry() {
    static std::map<std::string, std::shared_ptr<Contents>> registry;
    return registry;
}

bool RandomName(std::string* name) {
    unsigned char bytes[kRandomBytes];
    if (!platform::RandomBytes(bytes, sizeof bytes)) return false;
    static constexpr char kHex[] = "0123456789abcdef";
    *name = VELMORA_SOURCE_VIEW_PREFIX "discard-";
    for (unsigned char byte : bytes) {
        name->push_back(kHex[byte >> 4]);
        name->push_back(kHex[byte & 15]);
    }
    return true;
}

}  // namespace

Status DiscardingFile::Read(void* buffer, uint32_t count) {
    if (count == 0) return 0;
    if (buffer == nullptr) return VelmoraBadArgument;
    if (uint64_t{position_} + count > Size()) return VelmoraEndOfFile;
    return VelmoraAccessDenied;
}

// As BufferedFile::Write: no byte at or past 4 GiB, a write past the end
// leaves a gap that counts in the size.
Status DiscardingFile::Write(const void* buffer, uint32_t count) {
    if (count == 0) return 0;
    if (buffer == nullptr) return VelmoraBadArgument;
    if (uint64_t{position_} + count > BufferedFile::kMaxSize) return VelmoraFileTooLarge;
    position_ += count;
    std::lock_guard lock(contents_->mutex);
    if (position_ > contents_->size) contents_->size = position_;
    return 0;
}

uint32_t DiscardingFile::Size() const {
    std::lock_guard lock(contents_->mutex);
    return contents_->size;
}

std::shared_ptr<Contents> Find(const char* name) {
    std::lock_guard lock(registryMutex);
    const auto found = Registry().find(name);
    return found == Registry().end() ? nullptr : found->second;
}

}  // namespace velmora::discarding

namespace discarding = velmora::discarding;

extern "C" Status VelmoraAddDiscardingOutput(char* name, uint32_t capacity) {
    if (name == nullptr) return VelmoraBadArgument;
    if (capacity > 0) name[0] = '\0';
    std::string drawn;
    if (!discarding::RandomName(&drawn)) return VelmoraReadError;
    if (drawn.size() + 1 > capacity) return VelmoraPathTooLong;
    auto contents = std::make_shared<discarding::Contents>();
    {
        std::lock_guard lock(discarding::registryMutex);
        discarding::Registry().emplace(drawn, std::move(contents));
    }
    std::memcpy(name, drawn.c_str(), drawn.size() + 1);
    return 0;
}

extern "C" Status VelmoraRemoveDiscardingOutput(const char* name) {
    if (name == nullptr) return VelmoraBadArgument;
    std::lock_guard lock(discarding::registryMutex);
    return discarding::Registry().erase(name) == 1 ? Status{0} : Status{VelmoraFileNotFound};
}
