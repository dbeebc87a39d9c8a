#include "tiff/check_pixel_data.h"

#include "base/filter_status.h"
#include "tiff/entry_values.h"
#include "tiff/strip_layout.h"

namespace {

// TIFF 6.0 gives one SampleFormat value per sample; the first stands for
// all, as writers give every sample the same format.
[[nodiscard]] Status ReadSampleFormat(HostFile source, const TIFFInfo& info, uint16_t* format) {
    const TIFFEntryValues& entry = info.sampleFormat;
    *format = SampleFormatUnsigned;
    if (entry.type == 0) return 0;
    uint32_t value = 0;
    if (HoldsShortsOrLongs(entry)) {
        const Status read = ReadEntryValues(source, info, entry, 0, 1, &value);
        if (read != 0) return read;
    } else {
        // Another type: its single value, as the reader takes one.
        value = GetTIFFLong(entry.field, info);
    }
    *format = static_cast<uint16_t>(value);
    return 0;
}

// TIFF 6.0 FillOrder 2 puts the first pixel in a byte's lowest bit.  The
// converter and the Modified Huffman decoder read the highest bit first,
// which for whole-byte samples of an uncompressed image is the same.
[[nodiscard]] bool BitOrderMisread(const TIFFInfo& info) {
    return info.fillOrder == FillOrderLsbFirst &&
           (info.plane[0].bitsPerSample < 8 || info.compression == CompressionModifiedHuffman);
}

}  // namespace

Status CheckPixelData(HostFile source, const TIFFInfo& info) {
    // The document's width and height are 16-bit; a LONG dimension beyond
    // that would import cut to its low 16 bits.
    if (info.dimensionTooLarge) return StatusBitmapTooBig;
    // A row of no pixels has nothing the document can hold; TIFF 6.0 asks
    // for an ImageWidth of at least 1.
    if (info.width == 0 && info.height != 0) return StatusInvalidTIFF;
    // TIFF 6.0 gives StripOffsets no default; tiled images have none.
    if (info.noStripOffsets) return StatusUnsupportedElement;
    if (info.rowTooLong) return StatusBitmapTooBig;
    // The converter reads unsigned integers only; signed or floating-point
    // samples would import as other values.  SampleFormat 4 ("undefined")
    // is data that readers take as unsigned.
    uint16_t format = SampleFormatUnsigned;
    const Status formatRead = ReadSampleFormat(source, info, &format);
    if (formatRead != 0) return formatRead;
    if (format != SampleFormatUnsigned && format != SampleFormatUndefined) return StatusUnsupportedFormat;
    if (BitOrderMisread(info)) return StatusUnsupportedFormat;
    return CheckStripsBackToBack(source, info);
}
