/**
 * @file document_records.h
 * @brief The records of a velmora document: their signatures, sizes and
 * layout codes, and the little-endian stores and loads of their fields.
 *
 * The filter writes these records, velmora checks them in HostWriteRecord()
 * and its converter adds the pixel records and the band directory, and a
 * host that reads a document back reads them.  Each of them takes the
 * numbers from here.
 *
 * A document is the 16-bit leading word, then a stream of records.  Every
 * record begins with a 16-bit signature and the 32-bit length of the whole
 * record, and every number in it is little-endian whatever the CPU, so that
 * a document is byte-identical wherever it was written.  Every record begins
 * at an even file offset: one pad byte comes first when the position is odd.
 *
 * Pixel record (the converter's, one per band of rows):
 *   offset 0  u16  signature, 2 u32 length (prefix + rows * bytes per row),
 *          6  u16  first row of the band (0 is the top row), 8 u16 rows,
 *         10  u32  bytes per row (rows are packed), 14 the rows, top to bottom.
 *
 * Band directory entry (the entries of the secondary table, one per pixel
 * record, in file order):
 *   offset 0  u32  file offset of the pixel record (after any pad byte),
 *          4  u32  length of the record, 8 u16 first row, 10 u16 rows,
 *         12  u32  bytes per row, 16 u32 CRC-32 of the band's pixel bytes,
 *         20  u32  zero, reserved.
 *
 * This header is C++ (the host interface itself is plain C).
 */
#ifndef HOST_DOCUMENT_RECORDS_H
#define HOST_DOCUMENT_RECORDS_H

#include <cstdint>

/** The 16-bit word a new document begins with. */
inline constexpr uint16_t DocumentLeadingWord = 1;
/** Bytes of the leading word. */
inline constexpr uint32_t DocumentLeadingWordSize = 2;
/** Bytes of the prefix every record begins with: signature and length. */
inline constexpr uint32_t RecordPrefixSize = 6;
/** Written before a record that would otherwise begin at an odd offset. */
inline constexpr uint8_t PadByte = '?';

/** Signature of the record that begins an image. */
inline constexpr uint16_t GraphicRecordSignature = 153;
/** Length of a graphic record. */
inline constexpr uint32_t GraphicRecordLength = 28;
/** Layout code of a graphic record for HostWriteRecord(). */
inline constexpr uint16_t GraphicRecordLayout = 166;

/** Signature of the record describing an image's pixels. */
inline constexpr uint16_t BitmapHeaderSignature = 149;
/** Length of a bitmap header record. */
inline constexpr uint32_t BitmapHeaderLength = 38;
/** Layout code of a bitmap header record for HostWriteRecord(). */
inline constexpr uint16_t BitmapHeaderLayout = 162;

/** Signature of a pixel record (one band of rows). */
inline constexpr uint16_t PixelRecordSignature = 150;
/** Bytes of a pixel record before its rows. */
inline constexpr uint32_t PixelRecordPrefixSize = 14;
/** Layout code of a pixel record's prefix for HostWriteRecord(). */
inline constexpr uint16_t PixelRecordPrefixLayout = 163;

/** Signature of the colour table. */
inline constexpr uint16_t ColorTableSignature = 151;
/** Layout code of the colour table's prefix for HostWriteRecord(); the
 * entries follow the prefix. */
inline constexpr uint16_t ColorTablePrefixLayout = 164;
/** Bytes of a colour table entry: red, green, blue, one byte each. */
inline constexpr uint32_t ColorTableEntrySize = 3;

/** Signature of the secondary table, the band directory. */
inline constexpr uint16_t SecondaryTableSignature = 152;
/** Layout code of the secondary table's prefix for HostWriteRecord(); the
 * entries follow the prefix. */
inline constexpr uint16_t SecondaryTablePrefixLayout = 165;
/** Bytes of a band directory entry. */
inline constexpr uint32_t SecondaryTableEntrySize = 24;

/** Stores a 16-bit field, low byte first.
 * @param bytes where the field goes (2 bytes).
 * @param value the field's value. */
inline void PutLittleEndian16(uint8_t* bytes, uint16_t value) {
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

/** Stores a 32-bit field, low byte first.
 * @param bytes where the field goes (4 bytes).
 * @param value the field's value. */
inline void PutLittleEndian32(uint8_t* bytes, uint32_t value) {
    PutLittleEndian16(bytes, static_cast<uint16_t>(value));
    PutLittleEndian16(bytes + 2, static_cast<uint16_t>(value >> 16));
}

/** Loads a 16-bit field stored low byte first.
 * @param bytes the field (2 bytes).
 * @return its value. */
[[nodiscard]] inline uint16_t GetLittleEndian16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

/** Loads a 32-bit field stored low byte first.
 * @param bytes the field (4 bytes).
 * @return its value. */
[[nodiscard]] inline uint32_t GetLittleEndian32(const uint8_t* bytes) {
    return uint32_t{GetLittleEndian16(bytes)} | uint32_t{GetLittleEndian16(bytes + 2)} << 16;
}

/** Stores the prefix every record begins with.
 * @param record the record's first RecordPrefixSize bytes.
 * @param signature the record's signature.
 * @param length the length of the whole record. */
inline void PutRecordPrefix(uint8_t* record, uint16_t signature, uint32_t length) {
    PutLittleEndian16(record, signature);
    PutLittleEndian32(record + 2, length);
}

#endif
