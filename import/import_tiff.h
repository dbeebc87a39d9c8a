/**
 * @file import_tiff.h
 * @brief The filter's one entry point, as the host calls it.
 *
 * A host loads the filter module at run time (dlopen(), LoadLibrary()) and
 * looks ImportTIFF up by name; it never links the module.
 */
#ifndef IMPORT_IMPORT_TIFF_H
#define IMPORT_IMPORT_TIFF_H

#include <stdint.h>

#include "host/host_services.h"

#if defined(__cplusplus)
extern "C" {
#endif

/** Bits of the flags argument of ImportTIFF(). */
enum {
    ImportFlagNewFile = 1 /**< create the document; clear, append to it. Other bits are ignored. */
};

/** @def IMPORT_TIFF_EXPORT
 * Exports ImportTIFF from the filter module by name. */
#if defined(_WIN32)
#define IMPORT_TIFF_EXPORT __declspec(dllexport)
#else
#define IMPORT_TIFF_EXPORT __attribute__((visibility("default")))
#endif

/** The type of ImportTIFF, for a host that finds the entry point in a
 * loaded module by name. */
typedef Status (*ImportTIFFEntry)(const char* outputName, uintptr_t flags, HostModule module, uintptr_t reserved,
                                  const char* sourceName);

/** Imports the first image of a TIFF file into a document: a graphic record,
 * a bitmap header, the pixel records, and the colour table and the band
 * directory when the image has them, appended at an even offset.  On
 * failure the document may hold the first records of the image after its
 * former end; a host that must keep it intact notes its size before the
 * call and cuts it back.
 *
 * The filter keeps no state between calls and starts no threads: calls on
 * different threads, with different files, are independent.  Progress texts
 * and the filter's own failures go to the routine registered with
 * VelmoraSetStatusRoutine(), on the calling thread.
 * @param outputName the document's path; created (an existing file is
 *   truncated) when flags has ImportFlagNewFile, else opened and appended to.
 * @param flags ImportFlagNewFile or 0.
 * @param module the filter module's handle, as the loader returned it; the
 *   filter reads its messages through it.
 * @param reserved not read; pass 0.
 * @param sourceName the TIFF file's path.
 * @return 0 on success.  A failure of the filter's own (0x1D01 to 0x1D0A,
 *   such as an unsupported compression) comes back with bit 15 set, already
 *   shown to the user through the status routine.  A host status (bit 15
 *   clear, for instance VelmoraFileNotFound) has not been shown: the host
 *   shows it with VelmoraStatusText(). */
HOST_NODISCARD IMPORT_TIFF_EXPORT Status ImportTIFF(const char* outputName, uintptr_t flags, HostModule module,
                                                    uintptr_t reserved, const char* sourceName);

#if defined(__cplusplus)
}
#endif

#endif
