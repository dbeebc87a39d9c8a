// TIFF files built byte by byte inside tests, in either byte order, so that
// every directory a test needs can be written down next to what it checks.
#ifndef TESTS_SUPPORT_TIFF_BUILDER_H
#define TESTS_SUPPORT_TIFF_BUILDER_H

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

enum class ByteOrder { Little, Big };

// TIFF 6.0 field types used here.
enum : uint16_t { TypeByte = 1, TypeShort = 3, TypeLong = 4 };

// TIFF 6.0 tags the filter reads.
enum : uint16_t {
    TagImageWidth = 256,
    TagImageLength = 257,
    TagBitsPerSample = 258,
    TagCompression = 259,
    TagPhotometric = 262,
    TagFillOrder = 266,
    TagStripOffsets = 273,
    TagOrientation = 274,
    TagSamplesPerPixel = 277,
    TagRowsPerStrip = 278,
    TagStripByteCounts = 279,
    TagMinSampleValue = 280,
    TagMaxSampleValue = 281,
    TagPlanarConfiguration = 284,
    TagColorMap = 320,
    TagTileOffsets = 324,
    TagSampleFormat = 339,
};

class TiffBuilder {
public:
    explicit TiffBuilder(ByteOrder order = ByteOrder::Little);

    // An entry of SHORT or LONG values; values that do not fit in the
    // entry's 4 bytes are stored after the directory.
    TiffBuilder& Short(uint16_t tag, std::vector<uint16_t> values);
    TiffBuilder& Long(uint16_t tag, std::vector<uint32_t> values);
    // An entry exactly as given: type, count and the 4 value bytes in file
    // order (for offsets that point nowhere, odd types and the like).
    TiffBuilder& Raw(uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> valueBytes);
    // A StripOffsets entry (LONG, count 1) that points at the pixel data.
    TiffBuilder& StripOffsetsToData();
    // A ColorMap entry pointing at 3 * n SHORT values stored after the directory.
    TiffBuilder& ColorMap(std::vector<uint16_t> values);
    // Pixel data, stored at the end of the file.
    TiffBuilder& Data(std::vector<uint8_t> bytes);
    // Overrides header byte 0 (the byte-order mark).
    TiffBuilder& OrderMark(uint8_t mark);

    // The file's bytes.
    [[nodiscard]] std::vector<uint8_t> Build() const;
    // Offset of the pixel data in the built file.
    [[nodiscard]] uint32_t DataOffset() const;

private:
    struct Entry {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        std::vector<uint8_t> payload;  // value bytes in file order
        bool pointsAtData = false;
    };
    void Put16(std::vector<uint8_t>& out, uint16_t v) const;
    void Put32(std::vector<uint8_t>& out, uint32_t v) const;
    [[nodiscard]] uint32_t ExtraStart() const;

    ByteOrder order_;
    int orderMark_ = -1;
    std::vector<Entry> entries_;
    std::vector<uint8_t> data_;
};

// Whole files.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
[[nodiscard]] std::vector<uint8_t> ReadFile(const std::string& path);
[[nodiscard]] bool FileExists(const std::string& path);

// Where ../shared lies, seen from the project root.
[[nodiscard]] std::string SharedPath(const std::string& relative);

}  // namespace testsupport

#endif
