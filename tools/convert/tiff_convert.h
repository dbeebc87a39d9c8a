/**
 * @file tiff_convert.h
 * @brief Page conversion through libtiff for TIFF pages the import filter
 * refuses for their compression or layout.
 *
 * TiffConvertPage has libtiff decode one page (directory) of a TIFF file,
 * BigTIFF included, and writes it as a new private temporary TIFF that the
 * filter imports: one uncompressed strip, top-left orientation, the page's
 * kind kept.  Bilevel pages stay 1 bit (their photometric interpretation
 * kept), grey pages become 8-bit grey, palette pages of at most 256 entries
 * stay a palette of 4 or 8 bits, and every other page becomes 8-bit RGB with
 * any alpha composited over white.
 *
 * Where libtiff only warns while decoding a page (a damaged fax line, say),
 * the page is converted as libtiff's decoder gives it, and
 * TiffConvertPageEx() passes the first warning on; an error libtiff reports
 * while decoding fails the page.
 *
 * TiffListPages() walks a file's pages as libtiff reads them, BigTIFF too.
 *
 * The temporary file is created exclusively, readable by its owner only, in
 * TMPDIR (else /tmp).  It belongs to the caller, who removes it with
 * TiffConvertRemoveTemporary once imported, on every path.  Every temporary
 * file the library has made and not yet removed is also kept in one table
 * that TiffConvertRemoveAllTemporaries empties; that call is
 * async-signal-safe, for an interrupt handler.
 *
 * A plain C interface, so that hosts built with any compiler can use it.
 * Every call is safe to make from several threads at once. */
#ifndef TOOLS_CONVERT_TIFF_CONVERT_H
#define TOOLS_CONVERT_TIFF_CONVERT_H

#include <stddef.h>
#include <stdint.h>

/** @def TIFF_CONVERT_API
 * Marks a function that the tiffconvert library exports.  On Windows only
 * these are exported (the linker would otherwise export every function,
 * the static runtime's among them). */
#if defined(_WIN32) && defined(TIFF_CONVERT_BUILDING)
#define TIFF_CONVERT_API __declspec(dllexport)
#elif defined(_WIN32)
#define TIFF_CONVERT_API __declspec(dllimport)
#elif defined(__GNUC__)
#define TIFF_CONVERT_API __attribute__((visibility("default")))
#else
#define TIFF_CONVERT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** Results of the calls below; every failure leaves a message naming the
 * file and saying why (and, where there is something to do, what). */
enum TiffConvertResult {
    TIFF_CONVERT_OK = 0,           /**< done */
    TIFF_CONVERT_BAD_ARGUMENT = 1, /**< a null pointer, or a buffer too small */
    TIFF_CONVERT_UNREADABLE = 2,   /**< not a TIFF file libtiff reads, or damaged */
    TIFF_CONVERT_NO_SUCH_PAGE = 3, /**< the file has fewer pages */
    TIFF_CONVERT_UNSUPPORTED = 4,  /**< a page libtiff cannot turn into one the filter takes */
    TIFF_CONVERT_TOO_BIG = 5,      /**< larger than the filter's largest image, or costlier to decode than
                                        the limits of tiffimport(1) allow */
    TIFF_CONVERT_WRITE_FAILED = 6, /**< the temporary file could not be made or written */
    TIFF_CONVERT_WARNED = 7        /**< libtiff decodes the page only with a warning, and
                                        TIFF_CONVERT_STRICT refuses such pages */
};

/** Flags of TiffConvertPageEx(). */
enum TiffConvertFlag {
    TIFF_CONVERT_STRICT = 1 /**< refuse a page that libtiff decodes only with warnings */
};

/** One page (directory) as TiffListPages() finds it.  Values the directory
 * leaves out are TIFF 6.0's defaults; photometric is 0xFFFF when absent. */
struct TiffPageEntry {
    uint64_t directoryOffset;     /**< where the page's directory begins in the file */
    uint32_t width;               /**< ImageWidth */
    uint32_t height;              /**< ImageLength */
    uint16_t bitsPerSample;       /**< BitsPerSample, the first sample's */
    uint16_t samplesPerPixel;     /**< SamplesPerPixel */
    uint16_t photometric;         /**< PhotometricInterpretation, 0xFFFF when absent */
    uint16_t compression;         /**< Compression */
    uint16_t fillOrder;           /**< FillOrder */
    uint16_t planarConfiguration; /**< PlanarConfiguration */
    uint16_t tiled;               /**< 1 when the page is stored in tiles */
    uint32_t stripsOrTiles;       /**< strips or tiles that hold the page */
};

/** What TiffListPages() says of the whole file, ORed together. */
enum TiffListFlag {
    TIFF_LIST_BIG_ENDIAN = 1, /**< byte order MM */
    TIFF_LIST_BIG_TIFF = 2    /**< version 43, 8-byte offsets */
};

/** What TiffPageNeedsConversion() finds. */
enum TiffConvertNeed {
    TIFF_CONVERT_NOT_NEEDED = 0, /**< the filter imports the page as it is */
    TIFF_CONVERT_NEEDED = 1      /**< the filter refuses it; TiffConvertPage() makes one it takes */
};

/** Converts one page of a TIFF file into a new private temporary TIFF that
 * the filter imports.  On failure no file is left behind.  Any thread.
 * @param source the TIFF file.
 * @param page the page, 0 for the first directory.
 * @param[out] tempPath receives the temporary file's path, always
 *   terminated; the file is the caller's, removed with
 *   TiffConvertRemoveTemporary().
 * @param capacity the bytes tempPath holds.
 * @param[out] message receives the reason of a failure, always terminated;
 *   may be null when messageCapacity is 0.
 * @param messageCapacity the bytes message holds.
 * @return TIFF_CONVERT_OK, or another TiffConvertResult. */
TIFF_CONVERT_API int TiffConvertPage(const char* source, uint32_t page, char* tempPath, size_t capacity, char* message,
                                     size_t messageCapacity);

/** Converts as TiffConvertPage() does, and says what libtiff warned of.
 * @param source the TIFF file.
 * @param page the page, 0 for the first directory.
 * @param flags TiffConvertFlag values ORed together, or 0.
 * @param[out] tempPath receives the temporary file's path, as for
 *   TiffConvertPage().
 * @param capacity the bytes tempPath holds.
 * @param[out] warning receives libtiff's first warning while it decoded
 *   the page (empty when it gave none), always terminated; may be null when
 *   warningCapacity is 0.
 * @param warningCapacity the bytes warning holds.
 * @param[out] message receives the reason of a failure, always terminated;
 *   may be null when messageCapacity is 0.
 * @param messageCapacity the bytes message holds.
 * @return TIFF_CONVERT_OK, TIFF_CONVERT_WARNED (with TIFF_CONVERT_STRICT; no
 *   file is left, warning says what libtiff warned of), or another
 *   TiffConvertResult. */
TIFF_CONVERT_API int TiffConvertPageEx(const char* source, uint32_t page, unsigned flags, char* tempPath,
                                       size_t capacity, char* warning, size_t warningCapacity, char* message,
                                       size_t messageCapacity);

/** Converts as TiffConvertPageEx() does, keeping the converted page in
 * memory when its pixels come to at most memoryLimit bytes, so that a
 * caller hands it to the filter without a file (velmora's
 * VelmoraAddMemorySourceView()).  Any thread.
 * @param source the TIFF file.
 * @param page the page, 0 for the first directory.
 * @param flags TiffConvertFlag values ORed together, or 0.
 * @param memoryLimit the most bytes of pixels kept in memory; a larger
 *   page goes to a temporary file as TiffConvertPageEx() writes it.
 * @param[out] bytes receives the whole converted TIFF file in memory, to be
 *   freed with TiffConvertFreePage(), or null when it went to a file (and on
 *   failure).
 * @param[out] size receives how many bytes, or 0.
 * @param[out] tempPath receives the temporary file's path when the page
 *   went to one, else "".
 * @param capacity the bytes tempPath holds.
 * @param[out] warning as for TiffConvertPageEx().
 * @param warningCapacity the bytes warning holds.
 * @param[out] message as for TiffConvertPageEx().
 * @param messageCapacity the bytes message holds.
 * @return as TiffConvertPageEx() returns; TIFF_CONVERT_BAD_ARGUMENT for a
 *   null bytes or size too. */
TIFF_CONVERT_API int TiffConvertPageInMemory(const char* source, uint32_t page, unsigned flags, size_t memoryLimit,
                                             void** bytes, size_t* size, char* tempPath, size_t capacity,
                                             char* warning, size_t warningCapacity, char* message,
                                             size_t messageCapacity);

/** Converts as TiffConvertPageInMemory() does and, from the same reading of
 * the source, says why the page needs converting, as
 * TiffPageConversionReason() says it: a host that asks both (to name the
 * reason of a converted page) has libtiff open the file once, not twice.
 * Any thread.
 * @param source the TIFF file.
 * @param page the page, 0 for the first directory.
 * @param flags TiffConvertFlag values ORed together, or 0.
 * @param memoryLimit as for TiffConvertPageInMemory().
 * @param[out] bytes as for TiffConvertPageInMemory().
 * @param[out] size as for TiffConvertPageInMemory().
 * @param[out] tempPath as for TiffConvertPageInMemory().
 * @param capacity the bytes tempPath holds.
 * @param[out] reason receives, once the page is opened and its conversion
 *   planned, TiffPageConversionReason()'s reason (empty when the filter
 *   imports the page as it is); empty when it is not; always terminated.
 * @param reasonCapacity the bytes reason holds.
 * @param[out] warning as for TiffConvertPageEx().
 * @param warningCapacity the bytes warning holds.
 * @param[out] message as for TiffConvertPageEx().
 * @param messageCapacity the bytes message holds.
 * @return as TiffConvertPageInMemory() returns. */
TIFF_CONVERT_API int TiffConvertPageWithReason(const char* source, uint32_t page, unsigned flags, size_t memoryLimit,
                                               void** bytes, size_t* size, char* tempPath, size_t capacity,
                                               char* reason, size_t reasonCapacity, char* warning,
                                               size_t warningCapacity, char* message, size_t messageCapacity);

/** Frees the bytes of a page TiffConvertPageInMemory() kept in memory.
 * @param bytes what it gave; null is ignored. */
TIFF_CONVERT_API void TiffConvertFreePage(void* bytes);

/** Whether a page needs converting before the filter can import it, judged
 * from its directory by the filter's rules.  Any thread.
 * @param source the TIFF file.
 * @param page the page, 0 for the first directory.
 * @param[out] need set to a TiffConvertNeed.
 * @param[out] message receives the reason when the page cannot be judged or
 *   converted, always terminated; may be null when messageCapacity is 0.
 * @param messageCapacity the bytes message holds.
 * @return TIFF_CONVERT_OK when the page was judged and, when it needs
 *   converting, TiffConvertPage() can convert it; otherwise a
 *   TiffConvertResult saying why not. */
TIFF_CONVERT_API int TiffPageNeedsConversion(const char* source, uint32_t page, int* need, char* message,
                                             size_t messageCapacity);

/** Why a page needs converting before the filter can import it, in a few
 * words: its compression ("LZW", "CCITT Group 4"), "tiles", "BigTIFF",
 * "orientation 6", "16 bits per sample", ...  Any thread.
 * @param source the TIFF file.
 * @param page the page, 0 for the first directory.
 * @param[out] reason receives the reason, empty when the filter imports the
 *   page as it is; always terminated.
 * @param reasonCapacity the bytes reason holds.
 * @param[out] message as for TiffPageNeedsConversion().
 * @param messageCapacity the bytes message holds.
 * @return as TiffPageNeedsConversion() returns. */
TIFF_CONVERT_API int TiffPageConversionReason(const char* source, uint32_t page, char* reason, size_t reasonCapacity,
                                              char* message, size_t messageCapacity);

/** Lists the pages of a TIFF file as libtiff walks them (the chain of
 * directories; SubIFDs are not pages).  A chain that loops or points where
 * no directory can be read ends the list, and brokenAt says where and why.
 * Any thread.
 * @param source the TIFF file.
 * @param[out] pages receives the first `capacity` pages; may be null when
 *   capacity is 0.
 * @param capacity the entries pages holds.
 * @param[out] count receives the number of pages, also past capacity.
 * @param[out] flags receives TiffListFlag values ORed together.
 * @param[out] brokenAt receives why the chain ends early, empty when it
 *   does not; always terminated.
 * @param brokenCapacity the bytes brokenAt holds.
 * @param[out] message receives the reason of a failure, always terminated;
 *   may be null when messageCapacity is 0.
 * @param messageCapacity the bytes message holds.
 * @return TIFF_CONVERT_OK (count may be 0 when the first directory cannot
 *   be read: brokenAt says why), TIFF_CONVERT_UNREADABLE when the file
 *   cannot be read or has no TIFF header, TIFF_CONVERT_BAD_ARGUMENT. */
TIFF_CONVERT_API int TiffListPages(const char* source, struct TiffPageEntry* pages, size_t capacity, size_t* count,
                                   unsigned* flags, char* brokenAt, size_t brokenCapacity, char* message,
                                   size_t messageCapacity);

/** Removes a temporary file that TiffConvertPage() made and forgets it.
 * Any thread.
 * @param tempPath the path TiffConvertPage() gave.
 * @return 0 when it is gone (also when it was already gone), -1 otherwise. */
TIFF_CONVERT_API int TiffConvertRemoveTemporary(const char* tempPath);

/** Removes every temporary file TiffConvertPage() made that has not been
 * removed yet.  Async-signal-safe (it only calls unlink), for an interrupt
 * handler. */
TIFF_CONVERT_API void TiffConvertRemoveAllTemporaries(void);

/** The library's version and the version of the libtiff it runs with, as
 * "1.0.0 (libtiff 4.5.0)", for a host to show.  Any thread.
 * @return a string the library keeps. */
TIFF_CONVERT_API const char* TiffConvertVersion(void);

#ifdef __cplusplus
} /* extern "C" */

/** For C++ hosts: one converted page, removed when the guard goes. */
class TiffConvertedPage {
public:
    /** A guard that holds no file. */
    TiffConvertedPage() = default;
    TiffConvertedPage(const TiffConvertedPage&) = delete;
    TiffConvertedPage& operator=(const TiffConvertedPage&) = delete;
    /** Removes the file the guard holds. */
    ~TiffConvertedPage() { Remove(); }

    /** Converts as TiffConvertPage() does, removing the file held before;
     * the guard then holds the new file.
     * @param source the TIFF file.
     * @param page the page, 0 for the first directory.
     * @param[out] message receives the reason of a failure.
     * @param messageCapacity the bytes message holds.
     * @return a TiffConvertResult. */
    int Convert(const char* source, uint32_t page, char* message, size_t messageCapacity) {
        Remove();
        const int result = TiffConvertPage(source, page, path_, sizeof path_, message, messageCapacity);
        held_ = result == TIFF_CONVERT_OK;
        return result;
    }
    /** @return the held file's path, or a null pointer when none is held. */
    [[nodiscard]] const char* Path() const { return held_ ? path_ : nullptr; }
    /** Removes the held file, if any. */
    void Remove() {
        if (held_) (void)TiffConvertRemoveTemporary(path_);
        held_ = false;
    }

private:
    char path_[4096] = {};
    bool held_ = false;
};
#endif

#endif
