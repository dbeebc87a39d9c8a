/**
 * @file velmora.h
 * @brief What the host core library offers the host application beyond the
 * filter services of host/host_services.h: the host's statuses and their
 * texts, registration of the status routine, accounting of open files and
 * live blocks, and fault injection for tests.
 *
 * Every function here may be called from any thread.  The accounting and
 * fault injection are process-wide: a test that arms a fault or reads a
 * count should not run imports on other threads meanwhile.
 */
#ifndef VELMORA_VELMORA_H
#define VELMORA_VELMORA_H

#include <stddef.h>

#include "host/host_services.h"

#if defined(__cplusplus)
extern "C" {
#endif

/** Statuses of the host.  None of them lies in the filter ranges 0x1D and
 * 0x1E (bits 8 to 13), and none has bit 15 set: the host application shows
 * them itself, with VelmoraStatusText(). */
enum {
    VelmoraFileNotFound = 0x0101,   /**< no such file or folder */
    VelmoraAccessDenied = 0x0102,   /**< the system refused the access */
    VelmoraEndOfFile = 0x0103,      /**< a read asked for more than the file holds */
    VelmoraReadError = 0x0104,      /**< the device failed to read */
    VelmoraWriteError = 0x0105,     /**< disk full, or the device failed */
    VelmoraSeekError = 0x0106,      /**< the position could not be set */
    VelmoraBadFileHandle = 0x0107,  /**< closed or unknown file handle */
    VelmoraTooManyFiles = 0x0108,   /**< no handle is free */
    VelmoraFileExists = 0x0109,     /**< a file that must be new exists */
    VelmoraPathTooLong = 0x010A,    /**< the path does not fit the caller's buffer */
    VelmoraFileTooLarge = 0x010B,   /**< an offset or size would pass 4 GiB */
    VelmoraBadArgument = 0x010C,    /**< a null pointer or a value out of range */
    VelmoraOutOfMemory = 0x0201,    /**< no memory for the block or the buffer */
    VelmoraBadMemHandle = 0x0202,   /**< freed or unknown block */
    VelmoraBlockLocked = 0x0203,    /**< freeing a block that is still locked */
    VelmoraBlockNotLocked = 0x0204, /**< unlocking a block that holds no lock */
    VelmoraRecordMismatch = 0x0301, /**< signature or length do not fit the layout */
    VelmoraUnknownLayout = 0x0302,  /**< no such record layout */
    VelmoraCannotConvert = 0x0401,  /**< pixel layout the converter cannot convert */
    VelmoraSourceTooShort = 0x0402, /**< source holds less data than the image needs */
    VelmoraOutputTooLarge = 0x0403, /**< the document would pass 4 GiB */
    VelmoraInjectedFault = 0x0501   /**< a fault armed with status 0 fired */
};

/** The host's own texts (module 0 of HostLoadText()), progress texts that
 * the filter shows during an import. */
enum {
    VelmoraTextConverting = HostTextConverting,      /**< shown while the converter runs */
    VelmoraTextDecompressing = HostTextDecompressing /**< shown while a compressed image is expanded */
};

/** The host's text for one of its statuses.
 * @param status a host status (bit 15 is ignored).
 * @return a static terminated text, "unknown host status" for another
 *   value; never null, never to be freed. */
VELMORA_API const char* VelmoraStatusText(Status status);

/** Registers the routine that HostGetRoutine(HostRoutineShowStatusText)
 * returns, through which the filter shows its progress and its failures.
 * Register it before the first ImportTIFF() call; it may be replaced at any
 * time, and a call in progress on another thread may still use the old one.
 * @param routine the routine, or a null pointer to remove it (the filter
 *   then shows nothing). */
VELMORA_API void VelmoraSetStatusRoutine(ShowStatusTextRoutine routine);

/* ---- Source views ----------------------------------------------------- */

/** Every view name begins so, and so does every name of a discarding
 * output (VelmoraAddDiscardingOutput()).  velmora never looks such a name up
 * in the file system, so a host hands a file whose relative name begins so
 * to the filter as "./" followed by the name. */
#define VELMORA_SOURCE_VIEW_PREFIX "velmora-view:"

/** Registers a source view: a name that HostFileOpenRead() opens as the TIFF
 * file at path, read only, with the header's offset of the first directory
 * (bytes 4 to 7) reading as firstDirectory in the file's byte order; every
 * other byte reads as the file's, which stays unchanged.  A host hands the
 * filter page k of a multi-page file this way, giving page k's directory.
 * Opening a view name for writing, creating or deleting one is refused
 * (VelmoraAccessDenied), and a removed view's name opens nothing.  Safe to
 * call from any thread.
 * @param path the TIFF file.
 * @param firstDirectory the offset the header is to give.
 * @param name receives the view's terminated name ("" on failure).
 * @param capacity the size of name in bytes.
 * @return 0; VelmoraPathTooLong when the name does not fit,
 *   VelmoraBadArgument when the file does not begin with a TIFF byte-order
 *   mark, VelmoraEndOfFile when it is shorter than a header, or the status
 *   of opening or reading it. */
VELMORA_API Status VelmoraAddSourceView(const char* path, uint32_t firstDirectory, char* name, uint32_t capacity);
/** Registers a source view of bytes in memory: a name that
 * HostFileOpenRead() opens as a read-only file holding the size bytes at
 * bytes, as the file system holds a file.  A host hands the filter a TIFF
 * file it made in memory this way (a page it converted) without writing it
 * out.  The bytes stay the caller's and must stay as they are until the
 * view is removed and every file opened through it is closed.  Opening the
 * name for writing, creating or deleting it is refused (VelmoraAccessDenied),
 * as for every view.  Safe to call from any thread.
 * @param bytes the file's bytes; may be null when size is 0.
 * @param size how many.
 * @param name receives the view's terminated name ("" on failure).
 * @param capacity the size of name in bytes.
 * @return 0; VelmoraPathTooLong when the name does not fit,
 *   VelmoraBadArgument for a null name or null bytes of a size. */
VELMORA_API Status VelmoraAddMemorySourceView(const void* bytes, uint32_t size, char* name, uint32_t capacity);
/** Removes a source view; files already open through it stay readable until
 * they are closed.
 * @param name the name VelmoraAddSourceView() gave.
 * @return 0, or VelmoraFileNotFound when no such view is registered. */
VELMORA_API Status VelmoraRemoveSourceView(const char* name);
/** @return how many source views are registered now, over all threads. */
VELMORA_API uint32_t VelmoraSourceViewCount(void);

/* ---- Discarding outputs ----------------------------------------------- */

/** Registers a discarding output: a name that HostFileCreate() and
 * HostFileOpenWrite() open as a document that stores nothing, so that a host
 * learns what importing a page would do without writing its pixels (tiffimport
 * info judges every page so).  Its handles take every write, seek and size
 * as a file's do: a write advances the position and extends the size, also
 * past a gap after a seek beyond the end; a seek back and a write there (the
 * filter rewriting its header) leave the size as it is; a write that would
 * pass 4 GiB fails with VelmoraFileTooLarge, and the converter's check of
 * the document's end gives VelmoraOutputTooLarge, as for a file; the size
 * is the output's, seen by each of its handles and kept between openings:
 * HostFileCreate() empties it, as it truncates a file, HostFileOpenWrite()
 * opens it as it stands.  No write fails for want of room.  The bytes are
 * not kept: reading what was written fails with VelmoraAccessDenied (the
 * filter and the converter never read their output back), reading past the
 * end with VelmoraEndOfFile.  HostFileOpenRead() and HostFileDelete() of the
 * name are refused (VelmoraAccessDenied).  The name is drawn at random and
 * opens nothing in another process, nor once removed, so no name a user
 * gives reaches it.  Safe to call from any thread.
 * @param name receives the output's terminated name ("" on failure).
 * @param capacity the size of name in bytes; 64 always suffice.
 * @return 0; VelmoraPathTooLong when the name does not fit,
 *   VelmoraReadError when the system gave no random bytes,
 *   VelmoraBadArgument for a null name. */
VELMORA_API Status VelmoraAddDiscardingOutput(char* name, uint32_t capacity);
/** Removes a discarding output; handles already open on it stay usable
 * until they are closed.
 * @param name the name VelmoraAddDiscardingOutput() gave.
 * @return 0, or VelmoraFileNotFound when no such output is registered,
 *   VelmoraBadArgument for a null name. */
VELMORA_API Status VelmoraRemoveDiscardingOutput(const char* name);

/* ---- Temporary files -------------------------------------------------- */

/** How many bytes of a temporary file (HostFileCreateTemp()) velmora keeps
 * in memory.  While the file holds no more, its bytes are reached through
 * its handle only: the file of its name stays empty, holding the name, and
 * closing the handle drops them.  The write that would take it past this
 * size first writes them to that file, which from then on holds the bytes
 * as any file does; when that write fails (a full disk), the write reports
 * it and the bytes stay in memory.  1.25 MiB holds the expanded rows of an
 * A4 or Letter page at 300 dpi and of every fax page, and adds little to the
 * peak memory of an import whose rows pass it. */
enum { VelmoraTempFileMemoryBytes = 1280 * 1024 };

/* ---- Checksums -------------------------------------------------------- */

/** The CRC-32 that the converter stores for every band of pixel rows (as zlib
 * and PNG compute it: reflected polynomial 0xEDB88320, initial value and final
 * xor 0xFFFFFFFF), by the fastest way the processor has, so that a reader of
 * documents checks bands as fast as the converter writes them.
 * @param previous 0 to begin; to checksum data in pieces, the value returned
 *   for the pieces before.
 * @param bytes count bytes; may be a null pointer when count is 0.
 * @param count how many bytes.
 * @return the CRC-32 of the pieces so far. */
VELMORA_API uint32_t VelmoraCrc32(uint32_t previous, const void* bytes, size_t count);

/* ---- Accounting ------------------------------------------------------- */

/** @return how many files are open now, over all threads. */
VELMORA_API uint32_t VelmoraOpenFileCount(void);
/** @return how many memory blocks are allocated and not freed, over all threads. */
VELMORA_API uint32_t VelmoraLiveBlockCount(void);
/** Contract breaches seen since the last VelmoraResetBreaches(), each kind
 * counted on its own: blocks freed while locked, unlocks of unlocked blocks,
 * operations on bad (closed, freed or unknown) file and memory handles.
 * @return the blocks freed while locked. */
VELMORA_API uint32_t VelmoraLockedFreeCount(void);
/** @return the operations on bad file and memory handles since the last reset. */
VELMORA_API uint32_t VelmoraBadHandleCount(void);
/** @return the unlocks of blocks that held no lock since the last reset. */
VELMORA_API uint32_t VelmoraExtraUnlockCount(void);
/** Sets the three breach counts to 0. */
VELMORA_API void VelmoraResetBreaches(void);

/* ---- Fault injection -------------------------------------------------- */

/** The operations that can be counted and made to fail, one for each Host
 * operation of the same name. */
typedef enum VelmoraOp {
    VelmoraOpAny = 0,        /**< any of the operations below */
    VelmoraOpFileOpenRead,   /**< HostFileOpenRead() */
    VelmoraOpFileOpenWrite,  /**< HostFileOpenWrite() */
    VelmoraOpFileCreate,     /**< HostFileCreate() */
    VelmoraOpFileCreateTemp, /**< HostFileCreateTemp() */
    VelmoraOpFileSeek,       /**< HostFileSeek() */
    VelmoraOpFileSize,       /**< HostFileSize() */
    VelmoraOpFileRead,       /**< HostFileRead() */
    VelmoraOpFileWrite,      /**< HostFileWrite() */
    VelmoraOpFileClose,      /**< HostFileClose() */
    VelmoraOpFileDelete,     /**< HostFileDelete() */
    VelmoraOpMemAlloc,       /**< HostMemAlloc() */
    VelmoraOpMemUnlock,      /**< HostMemUnlock() */
    VelmoraOpMemFree,        /**< HostMemFree() */
    VelmoraOpLoadText,       /**< HostLoadText(); fails by yielding no text */
    VelmoraOpGetRoutine,     /**< HostGetRoutine(); fails by yielding no routine */
    VelmoraOpWriteRecord,    /**< HostWriteRecord() */
    VelmoraOpConvertBitmap,  /**< HostConvertBitmap() */
    VelmoraOpMemLock,        /**< HostMemLock(); fails by yielding a null address */
    VelmoraOpCount           /**< the number of values above, not an operation */
} VelmoraOp;

/** Calls of an operation made on any thread since the last
 * VelmoraResetCalls().  Each thread counts its own calls; this sums them.
 * @param op the operation; VelmoraOpAny counts every operation.
 * @return the number of calls (0 for a value past VelmoraOpCount). */
VELMORA_API uint32_t VelmoraCallCount(VelmoraOp op);
/** Sets every call count to 0 and empties the call log; meant for a moment
 * when no other thread calls the library. */
VELMORA_API void VelmoraResetCalls(void);
/** Turns the call log on or off.  While on, the operation of every counted
 * call is logged, up to 4M calls since the last VelmoraResetCalls().
 * @param enable nonzero to log, 0 to stop. */
VELMORA_API void VelmoraLogCalls(int enable);
/** The n-th logged call.
 * @param n 1-based, counted from the last VelmoraResetCalls().
 * @return its operation, VelmoraOpAny past the end of the log. */
VELMORA_API VelmoraOp VelmoraCallAt(uint32_t n);

/** Makes the n-th call of an operation from now fail.  One fault is armed at
 * a time; arming replaces the one before.  A failing release (close, delete,
 * unlock, free) still releases, since a caller could do nothing else with
 * the handle.
 * @param op the operation, VelmoraOpAny for any.
 * @param n 1-based; 0 disarms.
 * @param status what the failing call returns; 0 stands for
 *   VelmoraInjectedFault.  Ignored for VelmoraOpLoadText,
 *   VelmoraOpGetRoutine and VelmoraOpMemLock, which fail by yielding
 *   nothing (MemLock a null address; the block stays unlocked). */
VELMORA_API void VelmoraFailCall(VelmoraOp op, uint32_t n, Status status);
/** Disarms the armed fault, if any. */
VELMORA_API void VelmoraClearFault(void);
/** @return 1 when the armed fault has fired, else 0. */
VELMORA_API int VelmoraFaultFired(void);

#if defined(__cplusplus)
}
#endif

#endif /* VELMORA_VELMORA_H */
