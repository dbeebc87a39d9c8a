// The filter's one entry point, as the host calls it.
#ifndef IMPORT_IMPORT_TIFF_H
#define IMPORT_IMPORT_TIFF_H

#include <stdint.h>

#include "host/host_services.h"

#if defined(__cplusplus)
extern "C" {
#endif

// Flags bit 0: create the output file; clear, append to it.  Other bits are
// ignored.
enum { ImportFlagNewFile = 1 };

// Imports the first image of the TIFF file sourceName into the document
// outputName.  `module` holds the filter's messages; `reserved` is not read.
// 0 on success; a failure shown to the user has bit 15 set.
#if defined(_WIN32)
#  define IMPORT_TIFF_EXPORT __declspec(dllexport)
#else
#  define IMPORT_TIFF_EXPORT __attribute__((visibility("default")))
#endif

/** The type of ImportTIFF(), for a host that looks it up in the loaded
 * module by name. */
typedef Status (*ImportTIFFEntry)(const char *outputName, uintptr_t flags, HostModule module,
                                  uintptr_t reserved, const char *sourceName);

HOST_NODISCARD IMPORT_TIFF_EXPORT Status ImportTIFF(const char* outputName, uintptr_t flags, HostModule module,
                                                    uintptr_t reserved, const char* sourceName);

#if defined(__cplusplus)
}
#endif

#endif
