// Temporary files: created exclusively (never opening a file or a link that
// someone else put in the way) under an unpredictable name, so that another
// user of a shared temporary directory can neither guess nor pre-empt it.
// The file is created even when its bytes stay in memory, so that the name
// is held, TMPDIR is checked and the caller's delete removes what it made.
#include <cstring>
#include <string>

#include "velmora/core/files.h"
#include "velmora/velmora.h"

namespace velmora::files {
namespace {

constexpr size_t kSuffixLength = 12;  // 72 bits from a 64-character alphabet
// Name clashes are all but impossible; many in a row mean something else
// is wrong with the directory.
constexpr int kMaxAttempts = 100;

// Letters and digits only, so that the suffix needs no quoting anywhere; the
// two extra characters make the alphabet 64 long, one character per 6 bits.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
static_assert(sizeof(kAlphabet) - 1 == 64);

bool PrefixIsPlainName(const char* prefix) {
    return std::strchr(prefix, platform::kPathSeparator) == nullptr && std::strchr(prefix, '\\') == nullptr &&
           std::strstr(prefix, "..") == nullptr;
}

bool RandomSuffix(std::string* suffix) {
    unsigned char bytes[kSuffixLength];
    if (!platform::RandomBytes(bytes, sizeof bytes)) return false;
    suffix->clear();
    for (unsigned char byte : bytes) suffix->push_back(kAlphabet[byte & 63]);
    return true;
}

}  // namespace

Status CreateTemp(uint16_t where, const char* prefix, uint16_t flags, char* path, uint16_t capacity, HostFile* file) {
    if (path != nullptr) path[0] = '\0';
    if (file == nullptr) return VelmoraBadArgument;
    *file = 0;
    if (where != 0 || flags != 0 || prefix == nullptr || path == nullptr) return VelmoraBadArgument;
    if (!PrefixIsPlainName(prefix)) return VelmoraBadArgument;

    const std::string base = platform::TempDirectory() + platform::kPathSeparator + prefix;
    if (base.size() + kSuffixLength > capacity) return VelmoraPathTooLong;

    std::string suffix;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        if (!RandomSuffix(&suffix)) return VelmoraReadError;  // the system had no random bytes
        const std::string candidate = base + suffix;
        platform::NativeFile native;
        const Status status = platform::CreateExclusivePrivate(candidate.c_str(), &native);
        if (status == VelmoraFileExists) continue;
        if (status != 0) return status;
        if (Status adopted = AdoptTemporary(native, VelmoraTempFileMemoryBytes, file); adopted != 0) {
            (void)platform::Remove(candidate.c_str());
            return adopted;
        }
        std::memcpy(path, candidate.c_str(), candidate.size() + 1);
        return 0;
    }
    return VelmoraFileExists;
}

}  // namespace velmora::files
