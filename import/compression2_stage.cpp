#include "base/filter_status.h"
#include "import/import_stages.h"
#include "import/status_report.h"
#include "tiff/check_image_format.h"
#include "tiff/modified_huffman.h"

namespace {

constexpr const char* TempFilePrefix = "~tiff";

// TIFF 6.0 defines compression 2 for bilevel images only.  Whether the
// rows of plane 0 hold width one-bit pixels is the decoder's own check.
[[nodiscard]] bool IsBilevel(const TIFFInfo& info) {
    return info.bitsPerPixel <= 1 && info.samplesPerPixel <= 1 && info.plane[0].bitsPerSample <= 1;
}

}  // namespace

StageResult RunCompression2Stage(ImportResources& held, TIFFInfo& info, uint32_t* dataOffset) {
    if (!IsBilevel(info)) return CommonExit(StatusUnsupportedFormat);

    FileGuard temp;
    const Status created = HostFileCreateTemp(0, TempFilePrefix, 0, held.tempFile.PathBuffer(),
                                              TempFileGuard::PathCapacity, temp.Receive());
    if (created != 0) {
        static_cast<void>(temp.Release());  // the host issued no handle
        return DirectExit(created);
    }
    held.tempFile.MarkCreated();

    // Not examined: a source that cannot be positioned fails the decoder's
    // reads or yields codes that fit nothing.
    static_cast<void>(HostFileSeek(held.source.Get(), info.plane[0].dataOffset));
    ShowProgressText(HostTextDecompressing);
    const Status decoded = DecodeModifiedHuffman(held.source.Get(), temp.Get(), info);
    // The temporary file holds bilevel rows with 1 as white.
    info.photometric = PhotometricBlackIsZero;
    if (decoded != 0) return CommonExit(decoded);  // closes the temporary file first

    held.source.Replace(temp.Release());
    // Not examined: left at its end, the file is too short for the converter.
    static_cast<void>(HostFileSeek(held.source.Get(), 0));
    *dataOffset = 0;
    return Continue();
}
