/*
 * Walks a TIFF file's chain of directories through libtiff, recording one entry per directory, and
 * turns to the file's raw bytes to explain where the chain breaks. ListPages reads the header
 * itself: the mark sets the byte order needed to read the version, and the version picks the
 * directory layout. Walk remembers the offset of each directory read, so a failed step can be told
 * apart as a loop, an offset outside the file, a directory cut short or a fault only libtiff can
 * name. A broken chain still returns the pages before the break.
 */
#include "tools/convert/page_list.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>

#include "tools/convert/chain_messages.h"
#include "tools/convert/libtiff_messages.h"

namespace tiffconvert {
namespace {

constexpr uint16_t ClassicVersion = 42;
constexpr uint16_t BigTiffVersion = 43;

// The raw bytes of the file, for what libtiff keeps to itself: where a
// directory it could not read would have been.
class RawFile {
public:
    explicit RawFile(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
        if (file_ && std::fseek(file_.get(), 0, SEEK_END) == 0) size_ = static_cast<uint64_t>(std::ftell(file_.get()));
    }
    [[nodiscard]] bool Open() const { return file_ != nullptr; }
    [[nodiscard]] uint64_t Size() const { return size_; }
    void SetOrder(bool bigEndian) { bigEndian_ = bigEndian; }

    // An unsigned value of `bytes` bytes at offset; none past the end.
    std::optional<uint64_t> Value(uint64_t offset, unsigned bytes) {
        uint8_t b[8] = {};
        // The offset is compared first so that the subtraction cannot wrap below zero.
        if (offset > size_ || size_ - offset < bytes) return std::nullopt;
        if (std::fseek(file_.get(), static_cast<long>(offset), SEEK_SET) != 0 ||
            std::fread(b, 1, bytes, file_.get()) != bytes)
            return std::nullopt;
        uint64_t v = 0;
        // Builds the value from its most significant byte down, picking bytes from the front or
        // the back by file order: 2A 00 in a little-endian file gives b[1] << 8 | b[0] = 42.
        for (unsigned i = 0; i < bytes; ++i) v |= uint64_t{b[bigEndian_ ? i : bytes - 1 - i]} << (8 * (bytes - 1 - i));
        return v;
    }

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
    uint64_t size_ = 0;
    bool bigEndian_ = false;
};

// Classic TIFF and BigTIFF directory layouts (TIFF 6.0 section 2; BigTIFF).
struct Layout {
    unsigned headerSize, countSize, entrySize, offsetSize;
};
constexpr Layout Classic{8, 2, 12, 4};
constexpr Layout Big{16, 8, 20, 8};

class Walk {
public:
    Walk(RawFile& file, const Layout& layout) : file_(file), layout_(layout) {}

    // Says why directory `number`, at offset, cannot be read; libtiffSays is
    // what libtiff gave as the reason.
    std::string Broken(size_t number, uint64_t offset, const std::string& libtiffSays) {
        using namespace chainmessages;
        // Checked first, because a directory that was already read lies within the file and would
        // pass the tests below.
        if (const auto at = seen_.find(offset); at != seen_.end()) return Loops(number, at->second, offset);
        const auto entries = file_.Value(offset, layout_.countSize);
        if (offset < layout_.headerSize || !entries)
            return OutsideTheFile(number, offset, offset < layout_.headerSize, file_.Size());
        // A classic directory of 10 entries at offset 8 ends at 8 + 2 + 10 * 12 + 4 = 134.
        const uint64_t end = offset + layout_.countSize + *entries * layout_.entrySize + layout_.offsetSize;
        // The count is tested on its own because a 64-bit BigTIFF count can overflow the product
        // above and leave end small.
        if (*entries > file_.Size() || end > file_.Size()) return RunsPastTheEnd(number, offset, file_.Size());
        return DirectoryName(number) + " at offset " + std::to_string(offset) +
               " cannot be read: " + (libtiffSays.empty() ? "libtiff gives no reason" : libtiffSays);
    }

    // The offset of the directory after the one at offset, as stored.
    std::optional<uint64_t> NextAfter(uint64_t offset) {
        const auto entries = file_.Value(offset, layout_.countSize);
        if (!entries || *entries > file_.Size()) return std::nullopt;
        // The link to the next directory follows the last entry; a stored 0 ends the chain.
        return file_.Value(offset + layout_.countSize + *entries * layout_.entrySize, layout_.offsetSize);
    }

    void Seen(uint64_t offset, size_t number) { seen_.emplace(offset, number); }

private:
    RawFile& file_;
    // Held by reference, so the layout must outlive the walk; ListPages passes one of the
    // constants above.
    const Layout& layout_;
    std::map<uint64_t, size_t> seen_;  // directory offset -> its number
};

TiffPageEntry Entry(TIFF* tif) {
    TiffPageEntry e{};
    e.directoryOffset = TIFFCurrentDirOffset(tif);
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &e.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &e.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &e.bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &e.samplesPerPixel);
    // The tag has no default, so 0xFFFF records that the page does not give it.
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &e.photometric) != 1) e.photometric = 0xFFFF;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &e.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &e.fillOrder);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &e.planarConfiguration);
    e.tiled = TIFFIsTiled(tif) ? 1 : 0;
    e.stripsOrTiles = e.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    return e;
}

}  // namespace

std::optional<PageList> ListPages(const std::string& path, std::string* error) {
    RawFile file(path);
    if (!file.Open()) {
        *error = "cannot read " + path;
        return std::nullopt;
    }
    // Both marks repeat one byte, so they read the same before SetOrder is called.
    const auto mark = file.Value(0, 2);
    if (!mark || (*mark != 0x4949 && *mark != 0x4D4D)) {
        *error = chainmessages::NotTiff(path);
        return std::nullopt;
    }
    PageList list;
    list.bigEndian = *mark == 0x4D4D;
    file.SetOrder(list.bigEndian);
    const auto version = file.Value(2, 2);
    if (!version || (*version != ClassicVersion && *version != BigTiffVersion)) {
        *error =
            path + " is not a TIFF file (its version is " + std::to_string(version.value_or(0)) + ", not 42 or 43)";
        return std::nullopt;
    }
    list.bigTiff = *version == BigTiffVersion;
    const Layout& layout = list.bigTiff ? Big : Classic;
    Walk walk(file, layout);
    std::string libtiffSays;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    // libtiff keeps this pointer for as long as tif is open, so libtiffSays must outlive it.
    TIFFOpenOptionsSetErrorHandlerExtR(options, KeepFirstMessage, &libtiffSays);
    TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreMessage, nullptr);
    TIFF* tif = TIFFOpenExt(path.c_str(), "r", options);
    TIFFOpenOptionsFree(options);
    if (tif == nullptr) {
        // The header holds the first directory's offset at byte 4, or at byte 8 in BigTIFF. If it
        // is 0 or cut off, the list returns with no pages and brokenAt empty.
        const uint64_t first = file.Value(list.bigTiff ? 8 : 4, layout.offsetSize).value_or(0);
        if (first != 0) list.brokenAt = walk.Broken(1, first, libtiffSays);
        return list;
    }
    for (;;) {
        list.pages.push_back(Entry(tif));
        const uint64_t offset = list.pages.back().directoryOffset;
        // Numbers count from 1, as the page is already in the list. Recorded before the next read,
        // so that a directory linking to itself is found as a loop.
        walk.Seen(offset, list.pages.size());
        if (TIFFLastDirectory(tif)) break;
        // Drops anything reported for earlier directories, so that the reason given belongs to the
        // read that fails.
        libtiffSays.clear();
        if (TIFFReadDirectory(tif) != 1) {
            // A link that cannot be read becomes offset 0, which lies inside the header and so is
            // reported as outside the file.
            list.brokenAt = walk.Broken(list.pages.size() + 1, walk.NextAfter(offset).value_or(0), libtiffSays);
            break;
        }
    }
    TIFFClose(tif);
    return list;
}

}  // namespace tiffconvert
