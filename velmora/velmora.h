/*
 * velmora.h - what the host core library offers the host program and tests
 * beyond the filter services of host/host_services.h: the host's statuses and
 * their texts, registration of the status routine, accounting of open files
 * and live blocks, and fault injection.
 */
#ifndef VELMORA_VELMORA_H
#define VELMORA_VELMORA_H

#include "host/host_services.h"

#if defined(__cplusplus)
extern "C" {
#endif

/* Statuses of the host.  None of them lies in the filter ranges 0x1D and 0x1E
 * (bits 8 to 13). */
enum {
    VelmoraFileNotFound = 0x0101,
    VelmoraAccessDenied = 0x0102,
    VelmoraEndOfFile = 0x0103,      /* a read asked for more than the file holds */
    VelmoraReadError = 0x0104,
    VelmoraWriteError = 0x0105,     /* disk full, or the device failed */
    VelmoraSeekError = 0x0106,
    VelmoraBadFileHandle = 0x0107,  /* closed or unknown file handle */
    VelmoraTooManyFiles = 0x0108,
    VelmoraFileExists = 0x0109,
    VelmoraPathTooLong = 0x010A,    /* the path does not fit the caller's buffer */
    VelmoraFileTooLarge = 0x010B,   /* an offset or size would pass 4 GiB */
    VelmoraBadArgument = 0x010C,
    VelmoraOutOfMemory = 0x0201,
    VelmoraBadMemHandle = 0x0202,   /* freed or unknown block */
    VelmoraBlockLocked = 0x0203,    /* freeing a block that is still locked */
    VelmoraBlockNotLocked = 0x0204, /* unlocking a block that holds no lock */
    VelmoraRecordMismatch = 0x0301, /* signature or length do not fit the layout */
    VelmoraUnknownLayout = 0x0302,
    VelmoraCannotConvert = 0x0401,  /* pixel layout the converter cannot convert */
    VelmoraSourceTooShort = 0x0402, /* source holds less data than the image needs */
    VelmoraOutputTooLarge = 0x0403, /* the document would pass 4 GiB */
    VelmoraInjectedFault = 0x0501   /* a fault armed with status 0 fired */
};

/* The host's own texts (module 0). */
enum {
    VelmoraTextConverting = 13830,
    VelmoraTextDecompressing = 13832
};

/* The host's text for one of its statuses ("unknown host status" otherwise).
 * Never null. */
VELMORA_API const char *VelmoraStatusText(Status status);

/* Registers the routine that HostGetRoutine(3) returns; null removes it. */
VELMORA_API void VelmoraSetStatusRoutine(ShowStatusTextRoutine routine);

/* ---- Source views ----------------------------------------------------- */

/* Every view name begins so; velmora never looks such a name up in the file
 * system, so a file whose relative name begins so is opened as "./" + name. */
#define VELMORA_SOURCE_VIEW_PREFIX "velmora-view:"

/* Registers a view of the TIFF file at path in which the header's offset of
 * the first directory (bytes 4 to 7) reads as firstDirectory, stored in the
 * file's byte order; every other byte reads as the file's.  The view's name
 * is written to name (capacity bytes, terminated); HostFileOpenRead opens it
 * like a file, while the file itself stays unchanged.  Opening a view name
 * for writing, creating or deleting one is refused, and a removed view's
 * name opens nothing.  Fails with VelmoraPathTooLong when the name does not
 * fit, with VelmoraBadArgument when the file does not begin with a TIFF
 * byte-order mark, and with the file's own status when it cannot be read.
 * Safe to call from any thread. */
VELMORA_API Status VelmoraAddSourceView(const char *path, uint32_t firstDirectory, char *name,
                                        uint32_t capacity);
/* Removes a view; files already open through it stay readable until closed. */
VELMORA_API Status VelmoraRemoveSourceView(const char *name);
/* How many views are registered. */
VELMORA_API uint32_t VelmoraSourceViewCount(void);

/* ---- Accounting ------------------------------------------------------- */

VELMORA_API uint32_t VelmoraOpenFileCount(void);
VELMORA_API uint32_t VelmoraLiveBlockCount(void);
/* Contract breaches seen since the last reset, each kind counted on its own:
 * blocks freed while locked, unlocks of unlocked blocks, operations on bad
 * (closed, freed or unknown) file and memory handles. */
VELMORA_API uint32_t VelmoraLockedFreeCount(void);
VELMORA_API uint32_t VelmoraBadHandleCount(void);
/* Unlocks of blocks that held no lock. */
VELMORA_API uint32_t VelmoraExtraUnlockCount(void);
VELMORA_API void VelmoraResetBreaches(void);

/* ---- Fault injection -------------------------------------------------- */

/* The operations that can be counted and made to fail. */
typedef enum VelmoraOp {
    VelmoraOpAny = 0, /* any of the operations below */
    VelmoraOpFileOpenRead,
    VelmoraOpFileOpenWrite,
    VelmoraOpFileCreate,
    VelmoraOpFileCreateTemp,
    VelmoraOpFileSeek,
    VelmoraOpFileSize,
    VelmoraOpFileRead,
    VelmoraOpFileWrite,
    VelmoraOpFileClose,
    VelmoraOpFileDelete,
    VelmoraOpMemAlloc,
    VelmoraOpMemUnlock,
    VelmoraOpMemFree,
    VelmoraOpLoadText,  /* fails by yielding no text */
    VelmoraOpGetRoutine, /* fails by yielding no routine */
    VelmoraOpWriteRecord,
    VelmoraOpConvertBitmap,
    VelmoraOpCount
} VelmoraOp;

/* Calls of op made since the last VelmoraResetCalls (op VelmoraOpAny: of
 * every operation). */
VELMORA_API uint32_t VelmoraCallCount(VelmoraOp op);
VELMORA_API void VelmoraResetCalls(void);
/* While enabled, the operation of every counted call is logged (up to 4M
 * calls since the last VelmoraResetCalls); VelmoraCallAt(n) names the n-th
 * (1-based), VelmoraOpAny past the end. */
VELMORA_API void VelmoraLogCalls(int enable);
VELMORA_API VelmoraOp VelmoraCallAt(uint32_t n);

/* Makes the n-th call (1-based) of op from now fail with status; n 0 disarms.
 * One fault is armed at a time.  A failing release (close, delete, unlock,
 * free) still releases, since a caller could do nothing else with the handle.  For
 * LoadText and GetRoutine the status is ignored: they yield nothing. */
VELMORA_API void VelmoraFailCall(VelmoraOp op, uint32_t n, Status status);
VELMORA_API void VelmoraClearFault(void);
/* Whether the armed fault has fired. */
VELMORA_API int VelmoraFaultFired(void);

#if defined(__cplusplus)
}
#endif

#endif /* VELMORA_VELMORA_H */
