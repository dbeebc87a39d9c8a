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
 * Marks a function that the tiffconvert library exports. */
#if defined(__GNUC__)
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
    TIFF_CONVERT_OK = 0,             /**< done */
    TIFF_CONVERT_BAD_ARGUMENT = 1,   /**< a null pointer, or a buffer too small */
    TIFF_CONVERT_UNREADABLE = 2,     /**< not a TIFF file libtiff reads, or damaged */
    TIFF_CONVERT_NO_SUCH_PAGE = 3,   /**< the file has fewer pages */
    TIFF_CONVERT_UNSUPPORTED = 4,    /**< a page libtiff cannot turn into one the filter takes */
    TIFF_CONVERT_TOO_BIG = 5,        /**< larger than the filter's largest image, or costlier to decode than
                                          the limits of tiffimport(1) allow */
    TIFF_CONVERT_WRITE_FAILED = 6    /**< the temporary file could not be made or written */
};

/** What TiffPageNeedsConversion() finds. */
enum TiffConvertNeed {
    TIFF_CONVERT_NOT_NEEDED = 0,  /**< the filter imports the page as it is */
    TIFF_CONVERT_NEEDED = 1       /**< the filter refuses it; TiffConvertPage() makes one it takes */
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
TIFF_CONVERT_API int TiffConvertPage(const char* source, uint32_t page, char* tempPath, size_t capacity,
                                     char* message, size_t messageCapacity);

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

/** Removes a temporary file that TiffConvertPage() made and forgets it.
 * Any thread.
 * @param tempPath the path TiffConvertPage() gave.
 * @return 0 when it is gone (also when it was already gone), -1 otherwise. */
TIFF_CONVERT_API int TiffConvertRemoveTemporary(const char* tempPath);

/** Removes every temporary file TiffConvertPage() made that has not been
 * removed yet.  Async-signal-safe (it only calls unlink), for an interrupt
 * handler. */
TIFF_CONVERT_API void TiffConvertRemoveAllTemporaries(void);

#ifdef __cplusplus
}  /* extern "C" */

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
