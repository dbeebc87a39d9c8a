// The C interface of tiff_convert.h over the conversion steps.
#include "tools/convert/tiff_convert.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "tools/convert/conversion_reason.h"
#include "tools/convert/convert_page.h"
#include "tools/convert/libtiff_messages.h"
#include "tools/convert/orientation.h"
#include "tools/convert/page_layout.h"
#include "tools/convert/page_list.h"
#include "tools/convert/page_rows.h"
#include "tools/convert/page_writer.h"
#include "tools/convert/temp_files.h"

namespace tiffconvert {
namespace {

// Wraps a failure for returning; the success paths return {} instead, so a default Outcome has to
// mean TIFF_CONVERT_OK.
Outcome Fail(int result, std::string message) { return {result, std::move(message)}; }

// Copies text into a caller's buffer, cut to fit and always terminated.
void CopyOut(const std::string& text, char* buffer, size_t capacity) {
    // This lets callers pass null or 0 for text they do not want, and keeps capacity - 1 below
    // from wrapping around at 0.
    if (buffer == nullptr || capacity == 0) return;
    // One byte is kept for the terminator: "LZW" into 3 bytes copies "LZ", into 4 bytes the whole
    // word.
    const size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// What libtiff says about the source: the first error for the message,
// and, once the page's pixels are being read, its errors and warnings.
struct Complaints {
    // Filled from the moment of opening and never reset, so it can explain a failure that comes
    // before decoding starts.
    std::string firstError;
    // Set by Source::StartDecoding(); until then errors reach only firstError and warnings are
    // dropped.
    bool decoding = false;
    LibtiffMessages decode;
};

// Called by libtiff for each error, with the Source's Complaints as user. Returning 1 tells
// libtiff that the message is dealt with, so it does not go on to the global handler and stderr.
int KeepError(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* complaints = static_cast<Complaints*>(user);
    const std::string text = FormattedMessage(format, args);
    if (complaints->firstError.empty()) complaints->firstError = text;
    if (!complaints->decoding) return 1;
    // The count is raised for each error, but the text is kept only when the count was still 0,
    // since later errors are often consequences of the first.
    if (complaints->decode.errors++ == 0) complaints->decode.firstError = text;
    return 1;
}

// Warnings from opening the file or reading its directory are swallowed here: they neither reach
// the caller nor make TIFF_CONVERT_STRICT refuse the page. Only those given after StartDecoding()
// count.
int KeepWarning(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* complaints = static_cast<Complaints*>(user);
    if (!complaints->decoding) return 1;
    if (complaints->decode.warnings++ == 0) complaints->decode.firstWarning = FormattedMessage(format, args);
    return 1;
}

// A file in memory, read by libtiff through TIFFClientOpen.
struct MemoryFile {
    // Borrowed from the caller's SourceFile, so the bytes must outlive the Source that reads them.
    const uint8_t* bytes;
    uint64_t size;
    // The read position; a seek may leave it beyond size, which MemoryRead has to allow for.
    uint64_t at = 0;
};

// Gives as much as is left, as read() does: with size 100 and at 90, a request for 20 bytes
// returns 10 and moves at to 100.
tmsize_t MemoryRead(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    // The inner min keeps the unsigned subtraction from wrapping when the position lies past the
    // end; the result is then 0, which libtiff sees as a short read.
    const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(size), file->size - std::min(file->at, file->size));
    if (n != 0) std::memcpy(buffer, file->bytes + file->at, static_cast<size_t>(n));
    file->at += n;
    return static_cast<tmsize_t>(n);
}

// The source is opened for reading only, so any write is answered with failure.
tmsize_t MemoryWrite(thandle_t, void*, tmsize_t) { return -1; }

// toff_t is unsigned, so a negative step arrives as a huge number; the 64-bit addition wraps to
// the right place. From at 50, a step of -10 gives 40. The position is not held to the file's
// size, as with lseek().
toff_t MemorySeek(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    const uint64_t base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? file->size : 0;
    file->at = base + offset;
    return file->at;
}

// The bytes belong to the caller, so closing has nothing to release; 0 reports success.
int MemoryClose(thandle_t) { return 0; }

toff_t MemorySize(thandle_t handle) { return static_cast<MemoryFile*>(handle)->size; }

// The bytes as libtiff's memory-mapped view, so that it copies nothing.
int MemoryMap(thandle_t handle, void** base, toff_t* size) {
    auto* file = static_cast<MemoryFile*>(handle);
    *base = const_cast<uint8_t*>(file->bytes);
    *size = file->size;
    // A nonzero result tells libtiff that the mapping succeeded, and it then takes strips and
    // tiles straight from these bytes. The const_cast above is needed only for the callback's
    // signature.
    return 1;
}

// MemoryMap reserved nothing, so there is nothing to undo.
void MemoryUnmap(thandle_t, void*, toff_t) {}

// The source, opened by libtiff at one page, closed when it goes.  libtiff's
// complaints are kept for the message instead of going to stderr.
class Source {
public:
    Source() = default;
    // A copy would close the same handle twice, and libtiff holds the addresses of complaints_ and
    // memory_, so the object has to stay where it was opened.
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    // TIFFClose runs before the members are destroyed, so its callbacks still find complaints_ and
    // memory_ alive. After a failed open tif_ is null and there is nothing to close.
    ~Source() {
        if (tif_ != nullptr) TIFFClose(tif_);
    }

    // Opens the file by name, or from file.bytes when they are given, and then moves to the page.
    // Call it once for each Source, since tif_ is overwritten without closing an earlier handle. A
    // failure to find the page leaves the handle open for the destructor.
    Outcome Open(const SourceFile& file, uint32_t page, const PageLimits& limits) {
        const std::string& path = file.name;
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        // The handlers go with this one handle instead of being set globally, so conversions in
        // other threads do not mix their messages.
        TIFFOpenOptionsSetErrorHandlerExtR(options, KeepError, &complaints_);
        TIFFOpenOptionsSetWarningHandlerExtR(options, KeepWarning, &complaints_);
#if TIFFLIB_VERSION >= 20221213  // libtiff 4.5.0, which has the option
        // Caps any single allocation libtiff makes for this file, so that sizes claimed in a
        // damaged directory cannot ask for more than decodedBlock bytes.
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(limits.decodedBlock));
#else
        (void)limits;
#endif
        if (file.bytes == nullptr) {
            // Read, not mapped ("m"): the pages of a mapped file stay
            // resident as libtiff reads them, the whole compressed page by
            // its end; read, only the strip or tile at hand is held.
            tif_ = TIFFOpenExt(path.c_str(), "rm", options);
        } else {
            // Kept as a member, not a local, because libtiff calls back with its address for as
            // long as the handle is open.
            memory_ = MemoryFile{file.bytes, file.size};
            // Here the path only names the file in messages; all reading goes through the
            // callbacks.
            tif_ = TIFFClientOpenExt(path.c_str(), "r", &memory_, MemoryRead, MemoryWrite, MemorySeek, MemoryClose,
                                     MemorySize, MemoryMap, MemoryUnmap, options);
        }
        // The options matter only during the open call, as libtiff copies them into the handle.
        // Freeing them before the null check covers success and failure alike.
        TIFFOpenOptionsFree(options);
        if (tif_ == nullptr)
            return Fail(TIFF_CONVERT_UNREADABLE, path + ": libtiff cannot read it (" + LibtiffSays() + ")");
        // Opening already reads the first directory, so page 0 needs no move. Pages count from 0
        // here and from 1 in messages: page 4 is reported as "page 5".
        if (page != 0 && TIFFSetDirectory(tif_, static_cast<tdir_t>(page)) != 1) {
            // Counting walks the whole chain of directories, so it is done only once the page is
            // known to be missing.
            const tdir_t pages = TIFFNumberOfDirectories(tif_);
            return Fail(TIFF_CONVERT_NO_SUCH_PAGE, path + ": there is no page " + std::to_string(page + 1) +
                                                       " (the file has " + std::to_string(pages) + ")");
        }
        return {};
    }
    // The handle stays the Source's; callers must not close it or use it after the Source goes.
    [[nodiscard]] TIFF* Get() const { return tif_; }
    // An error from decoding is preferred, since it explains a failed page better than one that
    // opening or planning got past.
    [[nodiscard]] std::string LibtiffSays() const {
        if (!complaints_.decode.firstError.empty()) return complaints_.decode.firstError;
        return complaints_.firstError.empty() ? "no reason given" : complaints_.firstError;
    }
    // From here on libtiff's errors and warnings are the page's decoding's.
    const LibtiffMessages& StartDecoding() {
        // The reference returned is to the live record: the handlers go on updating it while rows
        // are read, so its counts are final only after the last row. It is valid as long as the
        // Source.
        complaints_.decoding = true;
        return complaints_.decode;
    }

private:
    TIFF* tif_ = nullptr;
    Complaints complaints_;
    MemoryFile memory_{nullptr, 0};
};

std::string PageName(const std::string& path, uint32_t page) { return path + " page " + std::to_string(page + 1); }

// Opens the page and plans its conversion, refusing what the filter could
// not take even converted.
Outcome Prepare(Source& source, const SourceFile& file, uint32_t page, const PageLimits& limits, PageFacts* facts,
                PagePlan* plan) {
    const std::string& path = file.name;
    // The steps below depend on this order: the facts need an open page, the plan needs the facts,
    // and the size checks need the plan's output format.
    if (Outcome opened = source.Open(file, page, limits); opened.result != TIFF_CONVERT_OK) return opened;
    *facts = ReadPageFacts(source.Get());
    if (facts->width == 0 || facts->height == 0)
        return Fail(TIFF_CONVERT_UNREADABLE, PageName(path, page) + " has no pixels (" + std::to_string(facts->width) +
                                                 " x " + std::to_string(facts->height) + ")");
    std::string why;
    // By now *facts is filled in, which is what lets JudgePage give a reason even for a page
    // refused here or further down.
    if (!PlanPage(source.Get(), *facts, plan, &why))
        return Fail(TIFF_CONVERT_UNSUPPORTED, PageName(path, page) + " cannot be converted: " + why);
    // Limits on the output apply to the page as it will be written. An orientation that swaps the
    // axes turns a stored 3000 x 2000 page into one 2000 wide and 3000 high.
    const bool turned = Transposes(facts->orientation);
    const uint32_t width = turned ? facts->height : facts->width;
    const uint32_t height = turned ? facts->width : facts->height;
    // The row limit can bite long before the side limit: at 3 bytes a pixel, 21845 pixels make
    // exactly 65535 bytes and 21846 are too many.
    if (width > MaxSide || height > MaxSide || plan->RowBytes(width) > MaxRowBytes)
        return Fail(TIFF_CONVERT_TOO_BIG,
                    PageName(path, page) + " is " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels; the filter takes at most 65535 pixels a side and 65535 bytes a row");
    // This check concerns the cost of decoding, so it takes the facts of the stored page, and
    // whether libtiff's RGBA path will be used, instead of the output size.
    if (!WithinLimits(source.Get(), *facts, plan->path == DecodePath::Rgba, limits, &why))
        return Fail(TIFF_CONVERT_TOO_BIG, PageName(path, page) + " is too big to convert: it is " + why);
    return {};
}

// Builds a map with as many entries as the output depth can address, filled from the source's map.
// Kinds other than Palette get an empty one.
ColourMap ReadColourMap(TIFF* tif, const PageFacts& facts, const PagePlan& plan) {
    ColourMap map;
    if (plan.kind != OutputKind::Palette) return map;
    // The source may have fewer entries than the output: a 2-bit page written with 4 bits has 4 of
    // its own, and the other 12 stay 0, which is black.
    const size_t have = size_t{1} << facts.bitsPerSample;
    const size_t want = size_t{1} << plan.outputBits;
    map.red.assign(want, 0);
    map.green.assign(want, 0);
    map.blue.assign(want, 0);
    // libtiff points these at arrays it owns; they are copied below and must not be freed.
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) != 1) return map;
    // A map whose values all lie below 256 was written with 8-bit values,
    // as libtiff itself takes it; widen them so their high bytes are right.
    bool eightBit = true;
    // One value of 256 or more in any channel proves the map to be 16-bit, so the whole map is
    // looked at before anything is scaled.
    for (size_t k = 0; k < have; ++k) eightBit = eightBit && r[k] < 256 && g[k] < 256 && b[k] < 256;
    // 257 repeats the byte in both halves: 255 becomes 65535 and 128 becomes 32896 (0x8080). The
    // products fit in 16 bits because this scale is used only when each value is below 256.
    const uint16_t scale = eightBit ? 257 : 1;
    for (size_t k = 0; k < have; ++k) {
        map.red[k] = static_cast<uint16_t>(r[k] * scale);
        map.green[k] = static_cast<uint16_t>(g[k] * scale);
        map.blue[k] = static_cast<uint16_t>(b[k] * scale);
    }
    return map;
}

Resolution ReadResolution(TIFF* tif) {
    Resolution resolution;
    // Both directions must be there for the resolution to count as present; with only one given,
    // the other would be unknown.
    resolution.present = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &resolution.x) == 1 &&
                         TIFFGetField(tif, TIFFTAG_YRESOLUTION, &resolution.y) == 1;
    // A file without the tag gets libtiff's default unit, the inch, as TIFF 6.0 lays down.
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &resolution.unit);
    return resolution;
}

// Why the opened page needs converting, as JudgePage says it: nothing for
// a page the filter takes as it is.
std::string ReasonOf(const PageFacts& facts) { return FilterTakesAsIs(facts) ? std::string() : ConversionReason(facts); }

}  // namespace

// Plans the page, opens its decoder, picks memory or a temporary file, writes the rows upright and
// only then hands the result over. *tempPath is set only when the page went to a file, and
// memory's bytes and size only when it stayed in memory. A null memory always means a file.
Outcome ConvertPage(const SourceFile& input, uint32_t page, const PageLimits& limits, unsigned flags,
                    std::string* tempPath, std::string* warning, MemoryOutput* memory, std::string* reason) {
    const std::string& path = input.name;
    Source source;
    PageFacts facts;
    PagePlan plan;
    if (Outcome prepared = Prepare(source, input, page, limits, &facts, &plan); prepared.result != TIFF_CONVERT_OK)
        return prepared;
    // Set before any pixel is read, so the caller learns the reason even if decoding or writing
    // fails later.
    if (reason != nullptr) *reason = ReasonOf(facts);
    std::string why;
    // Has to come after Prepare and before the rows are opened: what libtiff says while planning
    // must not count against the page, and what it says from the first decoding step on must.
    const LibtiffMessages& decoding = source.StartDecoding();
    // A palette page without a colour map is damaged; libtiff refuses to
    // open one, so this holds from here on.
    auto rows = OpenPageRows(source.Get(), facts, plan, decoding, &why);
    if (!rows) return Fail(TIFF_CONVERT_UNSUPPORTED, PageName(path, page) + " cannot be converted: " + why);
    const bool turned = Transposes(facts.orientation);
    const uint32_t width = turned ? facts.height : facts.width;
    const uint32_t height = turned ? facts.width : facts.height;
    // Prepare has held both factors to 65535, so the product is at most 4,294,836,225 bytes. This
    // is the pixels alone, the figure the caller's memory limit is compared with.
    const uint64_t pixelBytes = plan.RowBytes(width) * height;
    // Exactly one of these two is filled below, and the rest of the function tells by inMemory
    // which it was.
    std::optional<MemoryTiff> inMemory;
    std::optional<TempFile> file;
    if (memory != nullptr && pixelBytes <= memory->limit) {
        // The directory and a colour map come to a few KiB more.
        inMemory.emplace(static_cast<size_t>(pixelBytes) + 8192);
    } else {
        // Reached also when the caller offered memory but the pixels exceed its limit, so a caller
        // of the in-memory calls must be ready for a path.
        file = CreateTempFile("tiffconvert-", ".tif", true, &why);
        if (!file) return Fail(TIFF_CONVERT_WRITE_FAILED, why);
    }
    // What is left of a failed page: nothing in memory, the file removed.
    const auto discard = [&] {
        // Only the file needs removing by hand; a page in memory goes with inMemory when the
        // function returns.
        if (file) (void)RemoveTempFile(file->path.c_str());
    };
    bool ok = false;
    {
        // Closed before a failed page's file is removed: Windows cannot
        // remove a file that is still open.
        PageWriter writer;
        const ColourMap colours = ReadColourMap(source.Get(), facts, plan);
        const Resolution resolution = ReadResolution(source.Get());
        ok = inMemory ? writer.OpenInMemory(*inMemory, PageName(path, page), plan, width, height, colours, resolution,
                                            &why)
                      : writer.Open(file->fd, file->path, plan, width, height, colours, resolution, &why);
        // Each step runs only if the one before succeeded, so why keeps the message of the first
        // failure.
        ok = ok &&
             WriteOriented(*rows, writer, facts.orientation, facts.width, facts.height, plan.BytesPerPixel(), &why);
        // The output counts as complete only once Finish succeeds; a failure here discards the
        // page like any other.
        ok = ok && writer.Finish(&why);
    }
    if (!ok) {
        discard();
        // The writer and the row reader share why, so this text alone tells a source that cannot
        // be decoded from an output that cannot be written. A reader that worded its failure
        // differently would be reported as WRITE_FAILED.
        if (why == DecodeFailure)
            return Fail(TIFF_CONVERT_UNREADABLE, PageName(path, page) + ": " + why + " (" + source.LibtiffSays() + ")");
        return Fail(TIFF_CONVERT_WRITE_FAILED, PageName(path, page) + ": " + why);
    }
    *warning = decoding.firstWarning;
    // The warning has already been passed out above, so a strict caller gets its text along with
    // the refusal. Without the flag the page is kept and the warning is only reported.
    if (decoding.warnings > 0 && (flags & TIFF_CONVERT_STRICT) != 0) {
        discard();
        return Fail(TIFF_CONVERT_WARNED,
                    PageName(path, page) + ": libtiff decodes it only with a warning (" + decoding.firstWarning + ")");
    }
    if (inMemory) {
        // Release hands the buffer over to the caller, who frees it with TiffConvertFreePage().
        // inMemory is filled only when memory is not null, so no check is needed.
        memory->bytes = inMemory->Release(&memory->size);
        return {};
    }
    *tempPath = file->path;
    return {};
}

// Runs the same preparation as ConvertPage but decodes nothing. A page that needs converting and
// cannot be converted yields both a reason and a failure; an empty reason with success means that
// nothing needs doing.
Outcome JudgePage(const SourceFile& file, uint32_t page, const PageLimits& limits, std::string* reason) {
    Source source;
    PageFacts facts;
    PagePlan plan;
    const Outcome outcome = Prepare(source, file, page, limits, &facts, &plan);
    // Prepare gives these results only after the facts have been read and found to have pixels;
    // with any other result there is nothing to judge by.
    const bool judged = outcome.result == TIFF_CONVERT_OK || outcome.result == TIFF_CONVERT_UNSUPPORTED ||
                        outcome.result == TIFF_CONVERT_TOO_BIG;
    if (!judged) return outcome;
    // A page the filter takes as it is needs nothing, whether or not a
    // conversion could be made.
    if (FilterTakesAsIs(facts)) return {};
    *reason = ConversionReason(facts);
    // Still the outcome of Prepare, so the caller learns whether the conversion it needs is
    // possible.
    return outcome;
}

}  // namespace tiffconvert

using tiffconvert::CopyOut;
using tiffconvert::Outcome;

extern "C" int TiffConvertPage(const char* source, uint32_t page, char* tempPath, size_t capacity, char* message,
                               size_t messageCapacity) {
    return TiffConvertPageEx(source, page, 0, tempPath, capacity, nullptr, 0, message, messageCapacity);
}

namespace {

// The reason of TiffConvertPageWithReason, a buffer and its size.
struct ReasonOut {
    // Null and 0 stand for a caller that wants no reason; CopyOut then writes nothing.
    char* text = nullptr;
    size_t capacity = 0;
};

// TiffConvertPageEx, and TiffConvertPageInMemory with memory, and
// TiffConvertPageWithReason with a reason too.
int ConvertOut(const char* source, uint32_t page, unsigned flags, tiffconvert::MemoryOutput* memory, char* tempPath,
               size_t capacity, char* warning, size_t warningCapacity, char* message, size_t messageCapacity,
               ReasonOut reasonOut = {}) {
    // The buffers are emptied before anything can fail, so that each return below leaves
    // terminated text and no stale path or warning.
    CopyOut("", tempPath, capacity);
    CopyOut("", reasonOut.text, reasonOut.capacity);
    CopyOut("", warning, warningCapacity);
    CopyOut("", message, messageCapacity);
    if (source == nullptr || tempPath == nullptr || capacity == 0) {
        CopyOut("TiffConvertPage: no source or no buffer for the temporary path", message, messageCapacity);
        return TIFF_CONVERT_BAD_ARGUMENT;
    }
    // C callers cannot catch a C++ exception, so running out of memory is turned into a result and
    // a message below.
    try {
        std::string path;
        std::string warned;
        std::string reason;
        // PageLimits{} applies the default limits; the C interface offers no way to change them.
        const Outcome outcome = tiffconvert::ConvertPage({source}, page, tiffconvert::PageLimits{}, flags, &path,
                                                         &warned, memory, &reason);
        // Copied before the result is looked at, so the reason and a strict refusal's warning
        // arrive with failures too.
        CopyOut(reason, reasonOut.text, reasonOut.capacity);
        CopyOut(warned, warning, warningCapacity);
        if (outcome.result != TIFF_CONVERT_OK) {
            CopyOut(outcome.message, message, messageCapacity);
            return outcome.result;
        }
        // A page kept in memory has no path, and tempPath stays the empty string set at the start.
        if (memory != nullptr && memory->bytes != nullptr) return TIFF_CONVERT_OK;
        // The terminator needs a byte too: a path of 40 characters does not fit in 40 bytes and
        // the message asks for 41. A cut path would name the wrong file and leave the caller
        // unable to remove the real one, so the file is removed here instead.
        if (path.size() >= capacity) {
            (void)tiffconvert::RemoveTempFile(path.c_str());
            CopyOut("TiffConvertPage: the buffer for the temporary path holds " + std::to_string(capacity) +
                        " bytes; it needs " + std::to_string(path.size() + 1),
                    message, messageCapacity);
            return TIFF_CONVERT_BAD_ARGUMENT;
        }
        CopyOut(path, tempPath, capacity);
        return TIFF_CONVERT_OK;
    } catch (const std::bad_alloc&) {
        CopyOut(std::string(source) + ": not enough memory to convert page " + std::to_string(page + 1), message,
                messageCapacity);
        return TIFF_CONVERT_WRITE_FAILED;
    }
}

}  // namespace

extern "C" int TiffConvertPageEx(const char* source, uint32_t page, unsigned flags, char* tempPath, size_t capacity,
                                 char* warning, size_t warningCapacity, char* message, size_t messageCapacity) {
    // With null for memory the page always goes to a temporary file.
    return ConvertOut(source, page, flags, nullptr, tempPath, capacity, warning, warningCapacity, message,
                      messageCapacity);
}

namespace {

// TiffConvertPageInMemory, and TiffConvertPageWithReason with a reason.
int ConvertInMemory(const char* caller, const char* source, uint32_t page, unsigned flags, size_t memoryLimit,
                    void** bytes, size_t* size, char* tempPath, size_t capacity, ReasonOut reason, char* warning,
                    size_t warningCapacity, char* message, size_t messageCapacity) {
    // Each pointer is cleared by itself, so that the one given is still set when the other is
    // null.
    if (bytes != nullptr) *bytes = nullptr;
    if (size != nullptr) *size = 0;
    if (bytes == nullptr || size == nullptr) {
        // ConvertOut, which otherwise empties the caller's buffers, is not reached on this path.
        CopyOut("", tempPath, capacity);
        CopyOut("", reason.text, reason.capacity);
        CopyOut("", warning, warningCapacity);
        CopyOut(std::string(caller) + ": no place for the page's bytes or size", message, messageCapacity);
        return TIFF_CONVERT_BAD_ARGUMENT;
    }
    // Bytes and size start as null and 0 and change only on success in memory, so they can be
    // copied out below whatever the result.
    tiffconvert::MemoryOutput memory{memoryLimit, nullptr, 0};
    const int result = ConvertOut(source, page, flags, &memory, tempPath, capacity, warning, warningCapacity, message,
                                  messageCapacity, reason);
    *bytes = memory.bytes;
    *size = memory.size;
    return result;
}

}  // namespace

extern "C" int TiffConvertPageInMemory(const char* source, uint32_t page, unsigned flags, size_t memoryLimit,
                                       void** bytes, size_t* size, char* tempPath, size_t capacity, char* warning,
                                       size_t warningCapacity, char* message, size_t messageCapacity) {
    return ConvertInMemory("TiffConvertPageInMemory", source, page, flags, memoryLimit, bytes, size, tempPath,
                           capacity, {}, warning, warningCapacity, message, messageCapacity);
}

extern "C" int TiffConvertPageWithReason(const char* source, uint32_t page, unsigned flags, size_t memoryLimit,
                                         void** bytes, size_t* size, char* tempPath, size_t capacity, char* reason,
                                         size_t reasonCapacity, char* warning, size_t warningCapacity, char* message,
                                         size_t messageCapacity) {
    return ConvertInMemory("TiffConvertPageWithReason", source, page, flags, memoryLimit, bytes, size, tempPath,
                           capacity, {reason, reasonCapacity}, warning, warningCapacity, message, messageCapacity);
}

// Uses C's free, so the buffer that ConvertPage releases must come from malloc or its kin.
extern "C" void TiffConvertFreePage(void* bytes) { std::free(bytes); }

extern "C" int TiffPageNeedsConversion(const char* source, uint32_t page, int* need, char* message,
                                       size_t messageCapacity) {
    CopyOut("", message, messageCapacity);
    if (source == nullptr || need == nullptr) {
        CopyOut("TiffPageNeedsConversion: no source or no result", message, messageCapacity);
        return TIFF_CONVERT_BAD_ARGUMENT;
    }
    try {
        std::string reason;
        const Outcome outcome = tiffconvert::JudgePage({source}, page, tiffconvert::PageLimits{}, &reason);
        // A reason shows that the page was judged even though converting it failed; *need is then
        // set to TIFF_CONVERT_NEEDED along with the error result. If the page could not be judged,
        // *need is left as the caller had it.
        const bool judged = outcome.result == TIFF_CONVERT_OK || !reason.empty();
        if (judged) *need = reason.empty() ? TIFF_CONVERT_NOT_NEEDED : TIFF_CONVERT_NEEDED;
        CopyOut(outcome.message, message, messageCapacity);
        return outcome.result;
    } catch (const std::bad_alloc&) {
        CopyOut(std::string(source) + ": not enough memory", message, messageCapacity);
        return TIFF_CONVERT_WRITE_FAILED;
    }
}

extern "C" int TiffPageConversionReason(const char* source, uint32_t page, char* reason, size_t reasonCapacity,
                                        char* message, size_t messageCapacity) {
    CopyOut("", reason, reasonCapacity);
    CopyOut("", message, messageCapacity);
    if (source == nullptr) {
        CopyOut("TiffPageConversionReason: no source", message, messageCapacity);
        return TIFF_CONVERT_BAD_ARGUMENT;
    }
    try {
        std::string why;
        const Outcome outcome = tiffconvert::JudgePage({source}, page, tiffconvert::PageLimits{}, &why);
        // May be filled on failure as well: an unsupported page gives its reason here and why it
        // cannot be converted in message.
        CopyOut(why, reason, reasonCapacity);
        CopyOut(outcome.message, message, messageCapacity);
        return outcome.result;
    } catch (const std::bad_alloc&) {
        CopyOut(std::string(source) + ": not enough memory", message, messageCapacity);
        return TIFF_CONVERT_WRITE_FAILED;
    }
}

extern "C" int TiffListPages(const char* source, TiffPageEntry* pages, size_t capacity, size_t* count, unsigned* flags,
                             char* brokenAt, size_t brokenCapacity, char* message, size_t messageCapacity) {
    CopyOut("", brokenAt, brokenCapacity);
    CopyOut("", message, messageCapacity);
    // Null pages is accepted with a capacity of 0, so a caller can ask for the count first and
    // then call again with enough room.
    if (source == nullptr || count == nullptr || flags == nullptr || (pages == nullptr && capacity != 0)) {
        CopyOut("TiffListPages: no source, no count, no flags or no room for the pages", message, messageCapacity);
        return TIFF_CONVERT_BAD_ARGUMENT;
    }
    *count = 0;
    *flags = 0;
    try {
        std::string error;
        // An empty result means that the file could not be listed at all. A chain that breaks
        // partway is still a success, with the pages found so far and brokenAt set.
        const auto list = tiffconvert::ListPages(source, &error);
        if (!list) {
            CopyOut(error, message, messageCapacity);
            return TIFF_CONVERT_UNREADABLE;
        }
        *count = list->pages.size();
        *flags = (list->bigEndian ? unsigned{TIFF_LIST_BIG_ENDIAN} : 0u) |
                 (list->bigTiff ? unsigned{TIFF_LIST_BIG_TIFF} : 0u);
        // *count above is the full number: for 10 pages and a capacity of 4, four entries are
        // written and the count is 10, which tells the caller that some are missing.
        for (size_t i = 0; i < capacity && i < list->pages.size(); ++i) pages[i] = list->pages[i];
        CopyOut(list->brokenAt, brokenAt, brokenCapacity);
        return TIFF_CONVERT_OK;
    } catch (const std::bad_alloc&) {
        CopyOut(std::string(source) + ": not enough memory", message, messageCapacity);
        return TIFF_CONVERT_WRITE_FAILED;
    }
}

extern "C" int TiffConvertRemoveTemporary(const char* tempPath) {
    // Null is refused here, before the path is looked up.
    if (tempPath == nullptr) return -1;
    return tiffconvert::RemoveTempFile(tempPath) ? 0 : -1;
}

extern "C" void TiffConvertRemoveAllTemporaries(void) { tiffconvert::RemoveAllTempFiles(); }

extern "C" const char* TiffConvertVersion(void) {
    // TIFFGetVersion() reads "LIBTIFF, Version 4.5.0" and then a copyright.
    static const std::string version = [] {
        // The string is built once, on the first call, and C++ makes that safe between threads.
        // From the example above, cutting at the newline leaves "LIBTIFF, Version 4.5.0", and the
        // part after the last space is "4.5.0". Without a newline or a space the text is kept
        // whole.
        std::string libtiff = TIFFGetVersion();
        libtiff = libtiff.substr(0, libtiff.find('\n'));
        const size_t number = libtiff.rfind(' ');
        if (number != std::string::npos) libtiff = libtiff.substr(number + 1);
        return std::string(TIFFIMPORT_CONVERT_VERSION) + " (libtiff " + libtiff + ")";
    }();
    // The string is static, so the pointer stays valid after the call and the caller must not free
    // it.
    return version.c_str();
}
