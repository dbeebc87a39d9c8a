// The operating system's side of files: everything the file table needs of
// it, with errors already turned into host statuses.  platform_file_posix.cpp
// implements it for POSIX systems, platform_file_win32.cpp for Windows.
#ifndef VELMORA_CORE_PLATFORM_FILE_H
#define VELMORA_CORE_PLATFORM_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/host_services.h"

namespace velmora::platform {

struct NativeFile {
    intptr_t value = -1;  // a descriptor (POSIX) or a HANDLE (Win32)
};

enum class Access { ReadOnly, ReadWrite };

// Opens an existing regular file and reports its size.
[[nodiscard]] Status OpenExisting(const char* name, Access access, NativeFile* file, uint64_t* size);
// Creates name for reading and writing, truncating an existing file.
[[nodiscard]] Status CreateTruncated(const char* name, NativeFile* file);
// Creates path for reading and writing, readable by its owner only; fails
// with VelmoraFileExists when the name is taken, and never follows a link.
[[nodiscard]] Status CreateExclusivePrivate(const char* path, NativeFile* file);

// Reads up to count bytes at offset; *got is less than count only at the
// end of the file.
[[nodiscard]] Status ReadAt(NativeFile file, void* buffer, uint32_t count, uint32_t offset, uint32_t* got);
// Writes all count bytes at offset.
[[nodiscard]] Status WriteAt(NativeFile file, const void* buffer, uint32_t count, uint32_t offset);
// Closes file; reports a failure of the system to keep written data.
Status Close(NativeFile file);

[[nodiscard]] Status Remove(const char* path);

// The user's temporary directory, read afresh on every call, without a
// trailing separator.
[[nodiscard]] std::string TempDirectory();
// The separator between a directory and a name.
#if defined(_WIN32)
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif
// Fills buffer with unpredictable bytes; false when the system has none.
[[nodiscard]] bool RandomBytes(void* buffer, size_t count);

// Asks the system for the pages of memory about to be written, [start,
// start + count) of one allocation, in one call rather than a fault per
// page: where it cannot (Linux before 5.14, Windows), the pages come as
// they are touched, as they would anyway.
void PrepareForWriting(void* start, size_t count);

}  // namespace velmora::platform

#endif
