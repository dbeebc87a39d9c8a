/*
 * Stamps and writes the bitmap header, and derives its final format from the image and the
 * converter's colour count.
 */
#include "output/bitmap_header.h"

// The prefix is put into the buffer on each write, which is why the header is not const.
Status WriteBitmapHeader(HostFile output, BitmapHeaderBuffer& header) {
    PutRecordPrefix(header.Bytes(), BitmapHeaderSignature, BitmapHeaderLength);
    return HostWriteRecord(output, BitmapHeaderLayout, header.Bytes(), 1);
}

void CompleteBitmapHeader(BitmapHeaderBuffer& header, const HeaderImageFormat& image) {
    header.Set(HeaderField::ZeroWord1, 0);
    header.Set(HeaderField::ZeroWord2, 0);
    header.Set(HeaderField::Width, image.width);
    header.Set(HeaderField::Height, image.height);

    // These values stand when the image has at most one sample of at most one bit.
    uint16_t bitsPerPixel = image.bitsPerPixel;
    uint16_t samplesPerPixel = 1;
    uint16_t bitsPerSample = 1;
    if (image.samplesPerPixel > 1 || image.bitsPerSample > 1) {
        // The converter writes 16-bit RGB when it keeps no colour table and
        // 8-bit indices into the table when it keeps one.
        const bool indexed = header.Get(HeaderField::ColorCount) != 0;
        // Three 8-bit samples give 16, 3 and 5 with colour count 0, but 8, 1 and 8 with 256.
        bitsPerPixel = indexed ? 8 : 16;
        samplesPerPixel = indexed ? 1 : 3;
        bitsPerSample = indexed ? 8 : 5;
    }
    header.Set(HeaderField::BitsPerPixel, bitsPerPixel);
    header.Set(HeaderField::SamplesPerPixel, samplesPerPixel);
    header.Set(HeaderField::BitsPerSample, bitsPerSample);
}
