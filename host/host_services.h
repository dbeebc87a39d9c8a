/*
 * host_services.h - the services of the host core library (velmora) that an
 * import filter may call.  This is the whole of the host as a filter sees it:
 * a filter includes this header and nothing else of the host.
 *
 * Conventions
 *  - Every operation that can fail returns a Status; 0 is success.  Outputs
 *    go through pointer arguments.
 *  - Handles are opaque values issued by the host; 0 is never a valid handle.
 *  - File offsets and sizes are unsigned 32-bit.
 *  - The interface is plain C so that a module built by any compiler can use
 *    the library.
 */
#ifndef HOST_HOST_SERVICES_H
#define HOST_HOST_SERVICES_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(VELMORA_BUILDING)
#    define VELMORA_API __declspec(dllexport)
#  else
#    define VELMORA_API __declspec(dllimport)
#  endif
#else
#  define VELMORA_API __attribute__((visibility("default")))
#endif

#if defined(__cplusplus)
#  define HOST_NODISCARD [[nodiscard]]
extern "C" {
#else
#  define HOST_NODISCARD
#endif

/* Result of every operation.  Bit 15 marks a status already shown to the
 * user; bits 8 to 13 are the range (0x1D and 0x1E belong to import filters,
 * every other range to the host); bits 0 to 7 the number within the range. */
typedef uint16_t Status;

/** Bits of a Status. */
enum {
    HostStatusShownBit = 0x8000 /**< bit 15: the status has been shown to the user */
};

/** Whether a status lies in one of the import filters' ranges (bits 8 to 13
 * are 0x1D or 0x1E); every other range is the host's.
 * @param status any status; bits 14 and 15 play no part.
 * @return 1 for a status of an import filter, else 0. */
static inline int HostIsFilterStatus(Status status) {
    const unsigned range = status & 0x3F00u;
    return range == 0x1D00u || range == 0x1E00u;
}

typedef uint32_t HostFile;   /* open file; 0 is none */
typedef uint32_t HostMem;    /* memory block; 0 is none */
typedef void *HostModule;    /* a loaded module; 0 names the host's own texts */

/* ---- Files ------------------------------------------------------------ */

HOST_NODISCARD VELMORA_API Status HostFileOpenRead(const char *name, HostFile *file);
HOST_NODISCARD VELMORA_API Status HostFileOpenWrite(const char *name, HostFile *file);
/** Modes of HostFileCreate(). */
enum {
    HostFileNewFile = 1 /**< a new empty file for writing; an existing one is truncated */
};
HOST_NODISCARD VELMORA_API Status HostFileCreate(const char *name, uint16_t mode, HostFile *file);
/* Creates a new file exclusively, readable by its owner only, in the user's
 * temporary directory, its name beginning with prefix.  `where` and `flags`
 * are reserved and must be 0.  The terminated path (at most capacity
 * characters) is stored in path, which must hold capacity + 1 bytes. */
HOST_NODISCARD VELMORA_API Status HostFileCreateTemp(uint16_t where, const char *prefix,
                                                     uint16_t flags, char *path,
                                                     uint16_t capacity, HostFile *file);
HOST_NODISCARD VELMORA_API Status HostFileSeek(HostFile file, uint32_t offset);
/* On failure *size is set to 0. */
HOST_NODISCARD VELMORA_API Status HostFileSize(HostFile file, uint32_t *size);
/* Success means all count bytes were read. */
HOST_NODISCARD VELMORA_API Status HostFileRead(HostFile file, void *buffer, uint32_t count);
HOST_NODISCARD VELMORA_API Status HostFileWrite(HostFile file, const void *buffer, uint32_t count);
/* Releases the handle even when it reports a failure (of flushing data). */
VELMORA_API Status HostFileClose(HostFile file);
VELMORA_API Status HostFileDelete(const char *path);

/* ---- Memory ----------------------------------------------------------- */

/* A new block of size bytes, all zero, unlocked. */
HOST_NODISCARD VELMORA_API Status HostMemAlloc(uint16_t blockType, uint32_t size, HostMem *block);
/* The block's address, or a null pointer for a bad handle.  Locks nest. */
VELMORA_API void *HostMemLock(HostMem block);
VELMORA_API Status HostMemUnlock(HostMem block);
/* Frees an unlocked block.  Freeing a locked block is a contract breach:
 * the block is freed anyway, the breach counted and a status returned. */
VELMORA_API Status HostMemFree(HostMem block);
VELMORA_API void HostMemFill(void *address, uint32_t count, uint8_t value);
VELMORA_API void HostMemMove(const void *source, void *destination, uint32_t count);

/* ---- Text and display ------------------------------------------------- */

/** The host's own texts (module 0) that an import shows as progress. */
enum {
    HostTextConverting = 13830,   /**< shown while the converter runs */
    HostTextDecompressing = 13832 /**< shown while a compressed image is expanded */
};

/* Display kinds for ShowStatusText. */
enum { HostDisplayError = 0, HostDisplayProgress = 6 };

typedef void (*ShowStatusTextRoutine)(const char *text, uint16_t displayKind);

/* Copies text textId of module (0: the host's own texts) into buffer, at most
 * capacity bytes plus the terminator; buffer always ends terminated.  Returns
 * the length, 0 when there is no such text. */
VELMORA_API uint16_t HostLoadText(HostModule module, uint16_t textId, char *buffer, uint16_t capacity);
/* Formats into buffer, which holds at least 256 bytes; the result is at most
 * 255 characters.  Understands %d (int), %s and %%. */
VELMORA_API void HostFormatText(char *buffer, const char *format, ...);
/* Selector 3: the status routine, or a null pointer when none is registered. */
enum { HostRoutineShowStatusText = 3 };
VELMORA_API ShowStatusTextRoutine HostGetRoutine(uint16_t selector);

/* A module's string table, exported by the module under the data symbol named
 * by HOST_STRING_TABLE_SYMBOL: entries in any order, ended by {0, 0}. */
typedef struct HostStringEntry {
    uint16_t id;
    const char *text;
} HostStringEntry;
#define HOST_STRING_TABLE_SYMBOL "HostStringTable"

/* ---- Records and conversion ------------------------------------------- */

/* Writes count packed records of the given layout at the current position.
 * The signature and length of each are checked against the layout. */
HOST_NODISCARD VELMORA_API Status HostWriteRecord(HostFile file, uint16_t layout,
                                                  const void *record, uint16_t count);

/* Converts the uncompressed image at dataOffset of source and appends its
 * pixel records to output.  Sets the conversion count, the colour table and
 * count, the secondary table and count.  flags bit 0: build the band
 * directory (secondary table). */
HOST_NODISCARD VELMORA_API Status HostConvertBitmap(
    HostFile source, HostFile output, uint32_t dataOffset, uint16_t width, uint16_t height,
    uint16_t planes, uint16_t bitsPerPixel, uint16_t samplesPerPixel, uint16_t photometric,
    uint16_t *conversionCount, HostMem *colorTable, HostMem *secondaryTable,
    uint16_t *colorCount, uint16_t *secondaryCount, uint16_t flags);

/* ---- Modified Huffman (TIFF compression 2) ---------------------------- */

/* Lookup result layout. */
enum {
    HuffComplete = 0x8000,   /* the lookup has decided on the bits so far */
    HuffBlackValid = 0x4000, /* the decision is a code of a black run */
    HuffWhiteValid = 0x2000, /* the decision is a code of a white run */
    HuffRunMask = 0x1FFF     /* run length of that code, in pixels */
};

/* Code value, as HostHuffGetCode returns it and the lookups take it: the n
 * bits gathered so far (0 <= n <= 13) below a marker bit, (1 << n) | bits,
 * the first bit gathered the most significant; 0 once more bits are gathered
 * than any code has.  Every code value is below HostHuffCodeValues. */
enum { HostHuffCodeValues = 0x4000 };

/* Code state, the word that HostHuffGetCode keeps between the calls of one
 * scan: bits 0 to 13 the bits gathered, bits 16 to 20 how many (0 to
 * HostHuffMaxGathered), other bits 0; 0 is the start of a code.  Gathering
 * stops one bit past the longest T.4 code (13 bits), as far as any scan can
 * go before every table has decided. */
enum { HostHuffMaxGathered = 14, HostHuffCountShift = 16, HostHuffGatheredMask = 0x3FFF };

/* A lookup table: the lookup result for every code value. */
typedef struct HostHuffTable {
    uint16_t entry[HostHuffCodeValues];
} HostHuffTable;
VELMORA_API extern const HostHuffTable HostHuffMakeupTable;
VELMORA_API extern const HostHuffTable HostHuffWhiteTable;
VELMORA_API extern const HostHuffTable HostHuffBlackTable;

/* The five operations, as inline code over the host's tables.  The decoder
 * makes one HostHuffGetCode and one lookup call per bit it examines and one
 * HostHuffSetPixel call per white pixel, millions per page: as calls into
 * the library they would cost more than everything else of the import.
 * The library exports the same operations under the names below, built from
 * this code, for modules that call them out of line. */
static inline uint16_t HostHuffInlineGetCode(const uint8_t *window, uint16_t bitIndex, uint32_t *codeState) {
    const uint32_t count = *codeState >> HostHuffCountShift;
    const uint32_t gathered = *codeState & HostHuffGatheredMask;
    uint32_t bit;
    /* Past the longest code the value is 0, which no table holds as a code
     * or a prefix, so that every lookup decides. */
    if (count >= HostHuffMaxGathered) return 0;
    bit = (uint32_t)(window[bitIndex >> 3] >> (7 - (bitIndex & 7))) & 1u;
    *codeState = (count + 1) << HostHuffCountShift | gathered << 1 | bit;
    return (uint16_t)(1u << count | gathered);
}

/* Values from other callers may lie outside the table; none of them is a
 * code or the prefix of one. */
static inline uint16_t HostHuffInlineLookup(const HostHuffTable *table, uint16_t code) {
    return code < HostHuffCodeValues ? table->entry[code] : (uint16_t)HuffComplete;
}
static inline uint16_t HostHuffInlineMakeup(uint16_t code) { return HostHuffInlineLookup(&HostHuffMakeupTable, code); }
static inline uint16_t HostHuffInlineWhite(uint16_t code) { return HostHuffInlineLookup(&HostHuffWhiteTable, code); }
static inline uint16_t HostHuffInlineBlack(uint16_t code) { return HostHuffInlineLookup(&HostHuffBlackTable, code); }

static inline void HostHuffInlineSetPixel(uint8_t *row, uint16_t pixel) {
    row[pixel >> 3] |= (uint8_t)(0x80u >> (pixel & 7));
}

/* HostHuffGetCode: returns the code read so far from the bits gathered in
 * *codeState, then gathers bit bitIndex of window (bit i is bit i mod 8 of
 * byte i div 8, counted from the most significant bit).  *codeState is 0
 * before a code.  The lookups give the result for a code value;
 * HostHuffSetPixel sets pixel `pixel` of row to 1, changing no other bit.
 *
 * They are the inline code above unless HOST_HUFF_OUT_OF_LINE (or
 * TIFFIMPORT_COUNT_HUFF_CALLS) is defined: then they are calls into the
 * library, which a test may put its own definitions in front of. */
#if defined(VELMORA_BUILDING) || defined(HOST_HUFF_OUT_OF_LINE) || defined(TIFFIMPORT_COUNT_HUFF_CALLS)
VELMORA_API uint16_t HostHuffGetCode(const uint8_t *window, uint16_t bitIndex, uint32_t *codeState);
VELMORA_API uint16_t HostHuffMakeup(uint16_t code);
VELMORA_API uint16_t HostHuffWhite(uint16_t code);
VELMORA_API uint16_t HostHuffBlack(uint16_t code);
VELMORA_API void HostHuffSetPixel(uint8_t *row, uint16_t pixel);
#else
static inline uint16_t HostHuffGetCode(const uint8_t *window, uint16_t bitIndex, uint32_t *codeState) {
    return HostHuffInlineGetCode(window, bitIndex, codeState);
}
static inline uint16_t HostHuffMakeup(uint16_t code) { return HostHuffInlineMakeup(code); }
static inline uint16_t HostHuffWhite(uint16_t code) { return HostHuffInlineWhite(code); }
static inline uint16_t HostHuffBlack(uint16_t code) { return HostHuffInlineBlack(code); }
static inline void HostHuffSetPixel(uint8_t *row, uint16_t pixel) { HostHuffInlineSetPixel(row, pixel); }
#endif

/* A counting build (TIFFIMPORT_COUNT_HUFF_CALLS) routes every call of the
 * five operations in its sources through a counter, so that a test can see
 * each call the decoder makes.  The build defines HostHuffCalls. */
#if defined(TIFFIMPORT_COUNT_HUFF_CALLS)
typedef struct HostHuffCallCounts {
    uint32_t getCode, makeup, white, black, setPixel;
} HostHuffCallCounts;
extern HostHuffCallCounts HostHuffCalls;
static inline uint16_t HostHuffCountingGetCode(const uint8_t *window, uint16_t bitIndex, uint32_t *codeState) {
    ++HostHuffCalls.getCode;
    return HostHuffGetCode(window, bitIndex, codeState);
}
static inline uint16_t HostHuffCountingMakeup(uint16_t code) { ++HostHuffCalls.makeup; return HostHuffMakeup(code); }
static inline uint16_t HostHuffCountingWhite(uint16_t code) { ++HostHuffCalls.white; return HostHuffWhite(code); }
static inline uint16_t HostHuffCountingBlack(uint16_t code) { ++HostHuffCalls.black; return HostHuffBlack(code); }
static inline void HostHuffCountingSetPixel(uint8_t *row, uint16_t pixel) {
    ++HostHuffCalls.setPixel;
    HostHuffSetPixel(row, pixel);
}
#define HostHuffGetCode HostHuffCountingGetCode
#define HostHuffMakeup HostHuffCountingMakeup
#define HostHuffWhite HostHuffCountingWhite
#define HostHuffBlack HostHuffCountingBlack
#define HostHuffSetPixel HostHuffCountingSetPixel
#endif

#if defined(__cplusplus)
}
#endif

#endif /* HOST_HOST_SERVICES_H */
