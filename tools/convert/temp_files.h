// The library's temporary files: created privately in the user's temporary
// folder, and listed in one table from which an interrupt handler can remove
// them.
#ifndef TOOLS_CONVERT_TEMP_FILES_H
#define TOOLS_CONVERT_TEMP_FILES_H

#include <optional>
#include <string>

namespace tiffconvert {

struct TempFile {
    int fd = -1;
    std::string path;
};

// Creates a new file named prefix + random characters + suffix in TMPDIR
// (else /tmp): exclusively, mode 0600.  Registered in the table when
// `registered`; otherwise the caller unlinks it at once (a scratch file).
[[nodiscard]] std::optional<TempFile> CreateTempFile(const char* prefix, const char* suffix, bool registered,
                                                     std::string* error);

// Unlinks a registered path and takes it out of the table; true when it is
// gone.  A path the table does not hold is left alone (false).
bool RemoveTempFile(const char* path);

// Unlinks every registered file; only unlink and atomics, so that a signal
// handler may call it.
void RemoveAllTempFiles() noexcept;

}  // namespace tiffconvert

#endif
