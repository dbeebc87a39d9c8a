// The 38-byte BitmapHeaderRecord: written once as a placeholder before the
// converter runs and once more, completed, at the same position.
#ifndef OUTPUT_BITMAP_HEADER_H
#define OUTPUT_BITMAP_HEADER_H

#include <cstdint>

#include "host/host_services.h"
#include "host/document_records.h"

// Offsets of the header's 16-bit fields.  Bytes 10 to 21 are zero and
// belong to the host.
enum class HeaderField : uint8_t {
    ZeroWord1 = 6,
    ZeroWord2 = 8,
    Width = 22,
    Height = 24,
    BitsPerPixel = 26,
    SamplesPerPixel = 28,
    BitsPerSample = 30,
    ConversionCount = 32,
    ColorCount = 34,
    SecondaryCount = 36,
};

// The record as it goes to the file: packed, little-endian, all zero at the
// start of an import.
class BitmapHeaderBuffer {
public:
    [[nodiscard]] uint16_t Get(HeaderField field) const {
        return GetLittleEndian16(bytes_ + static_cast<uint8_t>(field));
    }
    void Set(HeaderField field, uint16_t value) { PutLittleEndian16(bytes_ + static_cast<uint8_t>(field), value); }
    [[nodiscard]] uint8_t* Bytes() { return bytes_; }
    [[nodiscard]] const uint8_t* Bytes() const { return bytes_; }

private:
    uint8_t bytes_[BitmapHeaderLength] = {};
};

// What CompleteBitmapHeader takes from the image description.
struct HeaderImageFormat {
    uint16_t width;
    uint16_t height;
    uint16_t samplesPerPixel;
    uint16_t bitsPerSample;  // of plane 0
    uint16_t bitsPerPixel;
};

// Writes the header at the output's position, which advances by 38.
[[nodiscard]] Status WriteBitmapHeader(HostFile output, BitmapHeaderBuffer& header);

// Sets the final size and format fields once the converter has set the
// counts.  Bytes 10 to 21 and the counts stay as they are.
void CompleteBitmapHeader(BitmapHeaderBuffer& header, const HeaderImageFormat& image);

#endif
