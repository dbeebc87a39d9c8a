/*
 * Makes a uniquely named folder and points the process's temporary-folder variable at it, then on
 * destruction restores the variable and deletes the folder. The variable is shared by the whole
 * process, so objects that overlap must end in reverse order. A nested one finds the outer folder
 * in the variable and is created inside it.
 */
#include "tests/support/temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#if defined(_WIN32)
#include <direct.h>
#include <windows.h>
#endif

namespace testsupport {
namespace {

#if defined(_WIN32)
// The host's temporary files go where GetTempPath says, which reads TMP first.
constexpr const char* kTempVariable = "TMP";

std::string DefaultTempBase() {
    char buffer[MAX_PATH + 1];
    const DWORD length = ::GetTempPathA(sizeof buffer, buffer);
    // On success the length excludes the terminator; when the buffer is too small it is the size
    // needed, hence the second test.
    if (length == 0 || length >= sizeof buffer) throw std::runtime_error("GetTempPath failed");
    std::string base(buffer, length);
    while (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.pop_back();
    return base;
}

// Windows has no mkdtemp: _mkdir is exclusive, so a name taken by someone
// else is simply tried again with another.
std::string MakeUniqueDir(const std::string& base) {
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        const std::string path = base + "\\tiffimport-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                 std::to_string(::GetTickCount64()) + "-" + std::to_string(attempt);
        if (::_mkdir(path.c_str()) == 0) return path;
        // Only a taken name is worth another try; a missing or forbidden base would fail each
        // time.
        if (errno != EEXIST) break;
    }
    throw std::runtime_error("cannot create a temporary folder");
}

void SetTempVariable(const char* value) { ::_putenv_s(kTempVariable, value != nullptr ? value : ""); }
#else
constexpr const char* kTempVariable = "TMPDIR";

std::string DefaultTempBase() { return "/tmp"; }

std::string MakeUniqueDir(const std::string& base) {
    std::string pattern = base + "/tiffimport-test-XXXXXX";
    // mkdtemp replaces the six X's in place, so pattern then holds the real name.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

void SetTempVariable(const char* value) {
    if (value != nullptr)
        ::setenv(kTempVariable, value, 1);
    else
        ::unsetenv(kTempVariable);
}
#endif

}  // namespace

TempDir::TempDir() {
    const char* base = std::getenv(kTempVariable);
    if (base != nullptr) {
        hadTmpdir_ = true;
        // Copied now, because changing the variable below may invalidate the pointer from getenv.
        savedTmpdir_ = base;
    }
    path_ = MakeUniqueDir(base != nullptr ? std::string(base) : DefaultTempBase());
    SetTempVariable(path_.c_str());
}

TempDir::~TempDir() {
    SetTempVariable(hadTmpdir_ ? savedTmpdir_.c_str() : nullptr);
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> TempDir::Entries(const std::string& prefix) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        std::string name = entry.path().filename().string();
        // Searching backwards from position 0 can match only at the start of the name.
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    return names;
}

}  // namespace testsupport
