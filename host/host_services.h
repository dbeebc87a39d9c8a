/**
 * @file host_services.h
 * @brief The services of the host core library (velmora) that an import
 * filter may call.
 *
 * This is the whole of the host as a filter sees it: a filter includes this
 * header and nothing else of the host.  A host application includes it too
 * (through velmora/velmora.h), for the types it shares with the filter.
 *
 * Conventions
 *  - Every operation that can fail returns a Status; 0 is success.  Outputs
 *    go through pointer arguments.  Besides the statuses each operation
 *    lists, any counted operation returns the status of a fault armed with
 *    VelmoraFailCall() when that fault fires on it.
 *  - Handles are opaque values issued by the host; 0 is never a valid handle.
 *    Handles belong to the process: a handle opened on one thread may be
 *    used and released on another.
 *  - Every operation may be called from any thread.  Operations on one file
 *    or one block are serialised by velmora, but its position and contents
 *    are shared, so one file or block is best used by one thread at a time.
 *  - File offsets and sizes are unsigned 32-bit.
 *  - The interface is plain C so that a module built by any compiler can use
 *    the library.
 */
#ifndef HOST_HOST_SERVICES_H
#define HOST_HOST_SERVICES_H

#include <stdint.h>

/** @def VELMORA_API
 * Marks a function or object that velmora exports (on Windows, imported from
 * its DLL unless velmora itself is being built). */
#if defined(_WIN32)
#if defined(VELMORA_BUILDING)
#define VELMORA_API __declspec(dllexport)
#else
#define VELMORA_API __declspec(dllimport)
#endif
#else
#define VELMORA_API __attribute__((visibility("default")))
#endif

/** @def HOST_NODISCARD
 * Marks an operation whose Status must not be ignored ([[nodiscard]] in C++,
 * nothing in C). */
#if defined(__cplusplus)
#define HOST_NODISCARD [[nodiscard]]
extern "C" {
#else
#define HOST_NODISCARD
#endif

/** Result of every operation; 0 is success.  Bit 15 marks a status already
 * shown to the user; bits 8 to 13 are the range (0x1D and 0x1E belong to
 * import filters, every other range to the host); bits 0 to 7 the number
 * within the range. */
typedef uint16_t Status;

/** Bit 15 of a Status: the status has already been shown to the user. */
enum { HostStatusShownBit = 0x8000 };

/** Whether a status lies in one of the import filters' ranges (0x1D, 0x1E);
 * bit 15 and bit 14 play no part.
 * @param status any status.
 * @return nonzero for a filter's status, 0 for a host status. */
static inline int HostIsFilterStatus(Status status) {
    const unsigned range = status & 0x3F00u;
    return range == 0x1D00u || range == 0x1E00u;
}

typedef uint32_t HostFile; /**< An open file; 0 is none. */
typedef uint32_t HostMem;  /**< A memory block; 0 is none. */
typedef void*
    HostModule; /**< A loaded module (as dlopen() or LoadLibrary() return it); 0 names the host's own texts. */

/* ---- Files ------------------------------------------------------------ */

/** Opens an existing file for reading, positioned at its start.
 * @param name the file's path, in the encoding of the system's file calls.
 * @param[out] file the new handle, or 0 on failure; the caller releases it
 *   with HostFileClose().
 * @return 0; VelmoraFileNotFound, VelmoraAccessDenied, VelmoraTooManyFiles,
 *   VelmoraFileTooLarge (the file is 4 GiB or more), VelmoraOutOfMemory,
 *   VelmoraBadArgument (a null or empty name, a null file). */
HOST_NODISCARD VELMORA_API Status HostFileOpenRead(const char* name, HostFile* file);
/** Opens an existing file for reading and writing, positioned at its start.
 * @param name the file's path.
 * @param[out] file the new handle, or 0 on failure; released with HostFileClose().
 * @return 0, or a status as for HostFileOpenRead(). */
HOST_NODISCARD VELMORA_API Status HostFileOpenWrite(const char* name, HostFile* file);
/** The one mode of HostFileCreate(): a new empty file for writing. */
enum { HostFileNewFile = 1 };
/** Creates a new empty file for writing; an existing file of that name is
 * truncated (refusing to replace a user's file is the host program's job).
 * @param name the file's path.
 * @param mode HostFileNewFile; any other value is refused.
 * @param[out] file the new handle, or 0 on failure; released with HostFileClose().
 * @return 0; VelmoraAccessDenied, VelmoraFileNotFound (no such folder),
 *   VelmoraTooManyFiles, VelmoraOutOfMemory, VelmoraBadArgument (another mode, a null or empty name, a null file). */
HOST_NODISCARD VELMORA_API Status HostFileCreate(const char* name, uint16_t mode, HostFile* file);
/** Creates a new file exclusively, readable and writable by its owner only,
 * in the user's temporary directory (TMPDIR, else /tmp; on Windows the
 * user's temporary folder), its name beginning with prefix.  The caller
 * closes it with HostFileClose() and removes it with HostFileDelete().  Its
 * bytes are the handle's: the host may keep a small temporary file in
 * memory and write it to the file of that name only once it grows, so the
 * caller reads it back through the handle, not by its name.
 * @param where reserved, 0.
 * @param prefix the start of the file name: a plain name, no separators.
 * @param flags reserved, 0.
 * @param[out] path the terminated path of the new file (at most capacity
 *   characters); must hold capacity + 1 bytes.  Emptied on failure.
 * @param capacity the most characters path may take.
 * @param[out] file the new handle, or 0 on failure.
 * @return 0; VelmoraPathTooLong (the path does not fit capacity),
 *   VelmoraAccessDenied, VelmoraFileExists (no free name was found),
 *   VelmoraTooManyFiles, VelmoraReadError (no random name could be drawn),
 *   VelmoraBadArgument (where or flags not 0, a prefix with a separator, a
 *   null argument). */
HOST_NODISCARD VELMORA_API Status HostFileCreateTemp(uint16_t where, const char* prefix, uint16_t flags, char* path,
                                                     uint16_t capacity, HostFile* file);
/** Moves the file's position.
 * @param file an open file.
 * @param offset the new position from the start.  It may lie past the end:
 *   the next read then fails with VelmoraEndOfFile, and the next write of a
 *   file open for writing extends it.
 * @return 0; VelmoraBadFileHandle. */
HOST_NODISCARD VELMORA_API Status HostFileSeek(HostFile file, uint32_t offset);
/** The file's size in bytes, data written but not yet flushed included.
 * @param file an open file.
 * @param[out] size the size; set to 0 on failure.
 * @return 0; VelmoraBadFileHandle, VelmoraBadArgument (a null size). */
HOST_NODISCARD VELMORA_API Status HostFileSize(HostFile file, uint32_t* size);
/** Reads count bytes at the file's position and advances it.  Success means
 * all count bytes were read.
 * @param file an open file.
 * @param[out] buffer receives the bytes; holds at least count bytes.
 * @param count how many bytes to read.
 * @return 0; VelmoraEndOfFile (the file holds fewer bytes), VelmoraReadError,
 *   VelmoraBadFileHandle, VelmoraBadArgument (a null buffer). */
HOST_NODISCARD VELMORA_API Status HostFileRead(HostFile file, void* buffer, uint32_t count);
/** Writes count bytes at the file's position and advances it.  Writes are
 * buffered; a failure to store them may show only at HostFileClose().
 * @param file a file opened with HostFileOpenWrite(), HostFileCreate() or
 *   HostFileCreateTemp().
 * @param buffer the bytes, count of them.
 * @param count how many bytes to write.
 * @return 0; VelmoraWriteError (disk full, device failure),
 *   VelmoraAccessDenied (a file open for reading), VelmoraFileTooLarge (the
 *   file would pass 4 GiB), VelmoraBadFileHandle, VelmoraBadArgument. */
HOST_NODISCARD VELMORA_API Status HostFileWrite(HostFile file, const void* buffer, uint32_t count);
/** Flushes and closes the file.  Releases the handle even when it reports a
 * failure (of flushing data): the handle is invalid afterwards either way.
 * @param file an open file.
 * @return 0; VelmoraWriteError (buffered data could not be stored),
 *   VelmoraBadFileHandle. */
VELMORA_API Status HostFileClose(HostFile file);
/** Deletes a file, as a filter releases its temporary file.  A failing
 * delete still deletes when it can.
 * @param path the file's path.
 * @return 0; VelmoraFileNotFound, VelmoraAccessDenied, VelmoraBadArgument. */
VELMORA_API Status HostFileDelete(const char* path);

/* ---- Memory ----------------------------------------------------------- */

/** Allocates a new block of size bytes, all zero, unlocked.  The caller
 * releases it with HostMemFree().
 * @param blockType the caller's tag for the block (filters use their range,
 *   as 0x1D01); velmora keeps it for accounting only.
 * @param size the block's size in bytes, at most 256 MiB.
 * @param[out] block the new handle, or 0 on failure.
 * @return 0; VelmoraOutOfMemory (no memory, a size over 256 MiB, or 65535
 *   live blocks), VelmoraBadArgument (a null block). */
HOST_NODISCARD VELMORA_API Status HostMemAlloc(uint16_t blockType, uint32_t size, HostMem* block);
/** Locks the block and returns its address, valid until the matching
 * HostMemUnlock().  Locks nest.
 * @param block a live block.
 * @return the block's address, or a null pointer for a bad handle (counted
 *   as a breach, see VelmoraBadHandleCount()). */
VELMORA_API void* HostMemLock(HostMem block);
/** Releases one lock of the block.
 * @param block a locked block.
 * @return 0; VelmoraBlockNotLocked (a breach: the block held no lock),
 *   VelmoraBadMemHandle. */
VELMORA_API Status HostMemUnlock(HostMem block);
/** Frees an unlocked block; the handle is invalid afterwards.  Freeing a
 * locked block is a contract breach: the block is freed anyway, the breach
 * counted and a status returned.
 * @param block a live block.
 * @return 0; VelmoraBlockLocked (freed while locked), VelmoraBadMemHandle. */
VELMORA_API Status HostMemFree(HostMem block);
/** Sets count bytes at address to value; does nothing for a null address or
 * a count of 0.
 * @param address the first byte.
 * @param count how many bytes.
 * @param value the byte to store. */
VELMORA_API void HostMemFill(void* address, uint32_t count, uint8_t value);
/** Copies count bytes from source to destination; the two may overlap.
 * Does nothing for a null pointer or a count of 0.
 * @param source the bytes to copy.
 * @param destination where they go.
 * @param count how many bytes. */
VELMORA_API void HostMemMove(const void* source, void* destination, uint32_t count);

/* ---- Text and display ------------------------------------------------- */

/** The host's own texts (module 0 of HostLoadText()) that an import shows
 * as progress. */
enum {
    HostTextConverting = 13830,   /**< "Converting image..." */
    HostTextDecompressing = 13832 /**< "Decompressing image..." */
};

/** Display kinds for a ShowStatusTextRoutine. */
enum {
    HostDisplayError = 0,   /**< a failure the user must see */
    HostDisplayProgress = 6 /**< a progress text, such as "Converting image..." */
};

/** The host application's routine that shows a text to the user (a status
 * bar, a message box, standard error).  It is called on the thread of the
 * filter call that shows the text, so it must be safe to call from every
 * thread that imports.  text is valid only during the call.
 * @param text the terminated text to show.
 * @param displayKind HostDisplayError or HostDisplayProgress. */
typedef void (*ShowStatusTextRoutine)(const char* text, uint16_t displayKind);

/** Copies text textId of module into buffer.
 * @param module a loaded module whose string table holds the text (see
 *   HostStringEntry; on Windows its string-table resource), or 0 for the
 *   host's own texts (VelmoraTextConverting, VelmoraTextDecompressing).
 * @param textId the text's number.
 * @param[out] buffer receives at most capacity bytes of the text plus the
 *   terminator; it always ends terminated (empty when there is no such text).
 * @param capacity the most text bytes buffer takes; it holds capacity + 1.
 * @return the length copied, 0 when there is no such text. */
VELMORA_API uint16_t HostLoadText(HostModule module, uint16_t textId, char* buffer, uint16_t capacity);
/** Formats into buffer; never writes past a terminated result of 255
 * characters.  Understands %d (an int), %s (a terminated string, "(null)"
 * for a null pointer) and %%; any other conversion is copied as it stands.
 * @param[out] buffer receives the result; holds at least 256 bytes.
 * @param format the format, terminated.
 * @param ... the values of the conversions, in order. */
VELMORA_API void HostFormatText(char* buffer, const char* format, ...);
/** Selectors of HostGetRoutine(). */
enum {
    HostRoutineShowStatusText = 3 /**< the status routine, a ShowStatusTextRoutine */
};
/** A routine the host application registered.
 * @param selector HostRoutineShowStatusText.
 * @return the routine registered with VelmoraSetStatusRoutine(), or a null
 *   pointer when none is registered or selector is another value. */
VELMORA_API ShowStatusTextRoutine HostGetRoutine(uint16_t selector);

/** One entry of a module's string table.  A module exports the table under
 * the data symbol named by HOST_STRING_TABLE_SYMBOL: entries in any order,
 * ended by {0, 0}.  HostLoadText() reads it through the module handle. */
typedef struct HostStringEntry {
    uint16_t id;      /**< the text's number */
    const char* text; /**< the text, terminated */
} HostStringEntry;
/** The name under which a module exports its HostStringEntry table. */
#define HOST_STRING_TABLE_SYMBOL "HostStringTable"

/* ---- Records and conversion ------------------------------------------- */

/** Writes count packed records of the given layout at the file's position.
 * The signature and length of each are checked against the layout before
 * anything is written.
 * @param file a file open for writing.
 * @param layout the layout code (166 graphic record, 162 bitmap header, 164
 *   colour table and 165 secondary table prefixes).
 * @param record count records, packed little-endian, back to back.
 * @param count how many records, at least 1.
 * @return 0; VelmoraRecordMismatch, VelmoraUnknownLayout,
 *   VelmoraBadArgument, or a status of HostFileWrite(). */
HOST_NODISCARD VELMORA_API Status HostWriteRecord(HostFile file, uint16_t layout, const void* record, uint16_t count);

/** Converts the uncompressed image at dataOffset of source and appends its
 * pixel records to output, each at an even offset.  The tables it creates
 * become the caller's, to be freed with HostMemFree().
 * @param source the image file, read from dataOffset on.
 * @param output the document, open for writing at its end.
 * @param dataOffset where the image's rows begin in source.
 * @param width the image's width in pixels.
 * @param height the image's height in rows.
 * @param planes 1 (chunky) or the number of planes, back to back.
 * @param bitsPerPixel bits per sample.
 * @param samplesPerPixel samples per pixel.
 * @param photometric the TIFF photometric interpretation (0, 1, 2 RGB or
 *   palette with a colour table handed in, 5).
 * @param[out] conversionCount how many pixel records were written.
 * @param[in,out] colorTable in: a palette's table of RGB triples, or 0; out:
 *   the table handed in, unchanged, or a new table of the converted image,
 *   which becomes the caller's (0 when the image has none).
 * @param[out] secondaryTable the band directory, one 24-byte entry per pixel
 *   record, or 0.
 * @param[in,out] colorCount in: the entries of a table handed in; out: the
 *   entries of colorTable.
 * @param[out] secondaryCount the entries of secondaryTable.
 * @param flags bit 0: build the band directory (secondaryTable).
 * @return 0; VelmoraCannotConvert (a layout it does not convert),
 *   VelmoraSourceTooShort, VelmoraOutputTooLarge, VelmoraOutOfMemory, or a
 *   status of the file operations. */
HOST_NODISCARD VELMORA_API Status HostConvertBitmap(HostFile source, HostFile output, uint32_t dataOffset,
                                                    uint16_t width, uint16_t height, uint16_t planes,
                                                    uint16_t bitsPerPixel, uint16_t samplesPerPixel,
                                                    uint16_t photometric, uint16_t* conversionCount,
                                                    HostMem* colorTable, HostMem* secondaryTable, uint16_t* colorCount,
                                                    uint16_t* secondaryCount, uint16_t flags);

/* ---- Modified Huffman (TIFF compression 2) ---------------------------- */

/** Fields of a lookup result, as HostHuffMakeup(), HostHuffWhite() and
 * HostHuffBlack() return it.  A result without HuffComplete asks for more
 * bits; one with HuffComplete and neither valid bit is not a code. */
enum {
    HuffComplete = 0x8000,   /**< the lookup has decided on the bits so far */
    HuffBlackValid = 0x4000, /**< the decision is a code of a black run */
    HuffWhiteValid = 0x2000, /**< the decision is a code of a white run */
    HuffRunMask = 0x1FFF     /**< run length of that code, in pixels */
};

/** Code state, the word that HostHuffGetCode keeps between the calls of one
 * scan, and code value, what it returns and the lookups take: the position
 * of the bits gathered so far in a binary tree of bit strings, numbered as a
 * heap.  The empty string is 0 (the state before a code); gathering bit b
 * moves from h to 2h + 1 + b, so the n bits `bits` (first gathered the most
 * significant) are (1 << n) - 1 + bits.  One shift and add per bit, and no
 * count to keep. */
enum {
    HostHuffShortestOverlong = 0x3FFF /**< the strings of up to 13 bits, the longest T.4 code, lie below this */
};

/** Entries of a lookup table. */
enum {
    HostHuffCodeValues = 0x10000 /**< one for every value a code value can take */
};

/** A lookup table, built by velmora from the code tables of ITU-T T.4: the
 * lookup result for every 16-bit value, so that a lookup is one load with
 * no range test.  Values from HostHuffShortestOverlong on (more bits than
 * any code has) hold HuffComplete alone: they never match a code, whoever
 * made them. */
typedef struct HostHuffTable {
    uint16_t entry[HostHuffCodeValues]; /**< the lookup result for every code value */
} HostHuffTable;
/** Make-up codes of both colours (T.4 table 2) and the extended make-up codes (T.4 table 3). */
VELMORA_API extern const HostHuffTable HostHuffMakeupTable;
/** Terminating codes of white runs (T.4 table 1). */
VELMORA_API extern const HostHuffTable HostHuffWhiteTable;
/** Terminating codes of black runs (T.4 table 1). */
VELMORA_API extern const HostHuffTable HostHuffBlackTable;

/** The code operation, inline over the host's tables (see HostHuffGetCode()).
 * The decoder makes one HostHuffGetCode and one lookup call per bit it
 * examines and one HostHuffSetPixel call per white pixel, millions per page:
 * as calls into the library they would cost more than everything else of the
 * import.  The library exports the same operations, built from this code,
 * for modules that call them out of line.
 * @param window the bytes being scanned.
 * @param bitIndex the bit of window to gather.
 * @param[in,out] codeState the scan's code state.
 * @return the code value of the bits gathered before this call. */
static inline uint16_t HostHuffInlineGetCode(const uint8_t* window, uint16_t bitIndex, uint32_t* codeState) {
    const uint32_t code = *codeState;
    const uint32_t index = bitIndex;
    const uint32_t bit = (uint32_t)(window[index >> 3] >> (7 - (index & 7))) & 1u;
    *codeState = 2 * code + 1 + bit;
    /* A scan decides within 14 calls, so its values stay far below the
     * 16 bits kept here. */
    return (uint16_t)code;
}

/** The lookup result of code in table: one load, since the table has an
 * entry for every 16-bit value.
 * @param table one of the three tables.
 * @param code a code value.
 * @return the lookup result. */
static inline uint16_t HostHuffInlineLookup(const HostHuffTable* table, uint16_t code) {
    /* Unsigned all the way, so that the index needs no widening. */
    return table->entry[(uint32_t)code];
}
/** HostHuffInlineLookup() in HostHuffMakeupTable. @param code a code value. @return the lookup result. */
static inline uint16_t HostHuffInlineMakeup(uint16_t code) { return HostHuffInlineLookup(&HostHuffMakeupTable, code); }
/** HostHuffInlineLookup() in HostHuffWhiteTable. @param code a code value. @return the lookup result. */
static inline uint16_t HostHuffInlineWhite(uint16_t code) { return HostHuffInlineLookup(&HostHuffWhiteTable, code); }
/** HostHuffInlineLookup() in HostHuffBlackTable. @param code a code value. @return the lookup result. */
static inline uint16_t HostHuffInlineBlack(uint16_t code) { return HostHuffInlineLookup(&HostHuffBlackTable, code); }

/** The pixel operation, inline (see HostHuffSetPixel()).
 * @param row the row's bytes, most significant bit first.
 * @param pixel the pixel to set to 1. */
static inline void HostHuffInlineSetPixel(uint8_t* row, uint16_t pixel) {
    row[pixel >> 3] |= (uint8_t)(0x80u >> (pixel & 7));
}

/* HostHuffGetCode: returns the code read so far from the bits gathered in
 * *codeState, then gathers bit bitIndex of window (bit i is bit i mod 8 of
 * byte i div 8, counted from the most significant bit).  *codeState is 0
 * before a code.  The lookups give the result for a code value;
 * HostHuffSetPixel sets pixel `pixel` of row to 1, changing no other bit.
 *
 * They are the inline code above unless HOST_HUFF_OUT_OF_LINE is defined:
 * then they are calls into the library, which a test may put its own
 * definitions in front of. */
#if defined(VELMORA_BUILDING) || defined(HOST_HUFF_OUT_OF_LINE)
VELMORA_API uint16_t HostHuffGetCode(const uint8_t* window, uint16_t bitIndex, uint32_t* codeState);
VELMORA_API uint16_t HostHuffMakeup(uint16_t code);
VELMORA_API uint16_t HostHuffWhite(uint16_t code);
VELMORA_API uint16_t HostHuffBlack(uint16_t code);
VELMORA_API void HostHuffSetPixel(uint8_t* row, uint16_t pixel);
#else
/** Returns the code read so far from the bits gathered in *codeState, then
 * gathers bit bitIndex of window (bit i is bit i mod 8 of byte i div 8,
 * counted from the most significant bit).  Any thread; no state but
 * *codeState.
 * @param window the bytes being scanned; bitIndex must lie within them.
 * @param bitIndex the bit of window to gather.
 * @param[in,out] codeState the scan's code state; 0 before a code.
 * @return the code value of the bits gathered before this call. */
static inline uint16_t HostHuffGetCode(const uint8_t* window, uint16_t bitIndex, uint32_t* codeState) {
    return HostHuffInlineGetCode(window, bitIndex, codeState);
}
/** The make-up lookup. @param code a code value. @return its lookup result (see HuffComplete). */
static inline uint16_t HostHuffMakeup(uint16_t code) { return HostHuffInlineMakeup(code); }
/** The white-run lookup. @param code a code value. @return its lookup result (see HuffComplete). */
static inline uint16_t HostHuffWhite(uint16_t code) { return HostHuffInlineWhite(code); }
/** The black-run lookup. @param code a code value. @return its lookup result (see HuffComplete). */
static inline uint16_t HostHuffBlack(uint16_t code) { return HostHuffInlineBlack(code); }
/** Sets pixel `pixel` of row to 1, changing no other bit.
 * @param row the row's bytes, most significant bit first; pixel must lie within them.
 * @param pixel the pixel to set. */
static inline void HostHuffSetPixel(uint8_t* row, uint16_t pixel) { HostHuffInlineSetPixel(row, pixel); }
#endif

#if defined(__cplusplus)
}
#endif

#endif /* HOST_HOST_SERVICES_H */
