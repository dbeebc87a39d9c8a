#include "tools/convert/temp_files.h"

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <random>
#endif

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace tiffconvert {
namespace {

// One slot per temporary file alive at once.  A batch import runs at most
// 256 workers, each holding one converted page.
constexpr size_t SlotCount = 256;
// Longest path a slot holds; a TMPDIR deeper than this is refused with a
// message rather than leaving a file the table cannot name.
constexpr size_t SlotPathSize = 1024;

// Writing: the path is being filled in; Removing: the path is complete and
// being unlinked, so the handler may unlink it too.  A path is written only
// while its slot is Writing, so the handler, which reads Live and Removing
// slots, never sees half of one; threads take the table's lock among
// themselves.
enum SlotState : int { Free = 0, Writing = 1, Live = 2, Removing = 3 };

struct Slot {
    std::atomic<int> state{Free};
    char path[SlotPathSize] = {};
};

// Static storage, so that the handler reaches it without allocating.
Slot slots[SlotCount];
std::mutex tableLock;
static_assert(std::atomic<int>::is_always_lock_free, "the table is read from a signal handler");

bool Register(const std::string& path) {
    if (path.size() >= SlotPathSize) return false;
    std::lock_guard lock(tableLock);
    for (Slot& slot : slots) {
        int expected = Free;
        if (!slot.state.compare_exchange_strong(expected, Writing)) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.state.store(Live);
        return true;
    }
    return false;
}

// The slot holding path, claimed for removal; null when none does.
Slot* Claim(const char* path) {
    std::lock_guard lock(tableLock);
    for (Slot& slot : slots) {
        if (slot.state.load() != Live || std::strcmp(slot.path, path) != 0) continue;
        int expected = Live;
        if (slot.state.compare_exchange_strong(expected, Removing)) return &slot;
    }
    return nullptr;
}

#ifdef _WIN32
// Where GetTempPath says (TMP, else TEMP, else the user's folder), as the
// host's own temporary files.
constexpr const char* TempVariable = "TMP";

std::string TempFolder() {
    char buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof buffer, buffer);
    std::string folder = length > 0 && length < sizeof buffer ? std::string(buffer, length) : ".";
    while (folder.size() > 3 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return folder;
}

// Windows has no mkstemps: random names tried with _O_EXCL until one is new.
// A scratch file (not registered) is deleted by the system when closed, as
// an open file cannot be unlinked there.
int CreateExclusive(std::vector<char>& name, size_t suffixLength, bool registered) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    const size_t end = std::strlen(name.data()) - suffixLength;
    std::random_device random;
    const int flags = _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT | (registered ? 0 : _O_TEMPORARY);
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (size_t k = end - 6; k < end; ++k) name[k] = letters[random() % (sizeof letters - 1)];
        const int fd = _open(name.data(), flags, _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}
#else
constexpr const char* TempVariable = "TMPDIR";

std::string TempFolder() {
    const char* dir = std::getenv("TMPDIR");
    std::string folder = dir != nullptr && *dir != '\0' ? dir : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// mkstemps creates the file with O_EXCL and mode 0600 under a random name.
int CreateExclusive(std::vector<char>& name, size_t suffixLength, bool) {
    const int fd = mkstemps(name.data(), static_cast<int>(suffixLength));
    if (fd >= 0) (void)fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}
#endif

}  // namespace

std::optional<TempFile> CreateTempFile(const char* prefix, const char* suffix, bool registered, std::string* error) {
    const std::string folder = TempFolder();
    std::string name = folder + "/" + prefix + "XXXXXX" + suffix;
    if (registered && name.size() >= SlotPathSize) {
        *error = "the temporary folder " + folder + " has too long a path; set " + TempVariable + " to a shorter one";
        return std::nullopt;
    }
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = CreateExclusive(buffer, std::strlen(suffix), registered);
    if (fd < 0) {
        *error = "cannot create a temporary file in " + folder + ": " + std::strerror(errno) + " (set " + TempVariable +
                 " to a writable folder)";
        return std::nullopt;
    }
    TempFile file{fd, buffer.data()};
    if (registered && !Register(file.path)) {
        (void)unlink(file.path.c_str());
        (void)close(fd);
        *error = "too many converted pages are open at once";
        return std::nullopt;
    }
    return file;
}

bool RemoveTempFile(const char* path) {
    // Only files this library made: a path from elsewhere is never unlinked.
    Slot* slot = Claim(path);
    if (slot == nullptr) return false;
    const bool gone = unlink(path) == 0 || errno == ENOENT;
    slot->state.store(Free);
    return gone;
}

void RemoveAllTempFiles() noexcept {
    for (Slot& slot : slots) {
        const int state = slot.state.load();
        if (state == Live || state == Removing) (void)unlink(slot.path);
    }
}

}  // namespace tiffconvert
