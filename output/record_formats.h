// The records that the filter writes into a document: their signatures,
// lengths and the layout codes under which HostWriteRecord knows them.
#ifndef OUTPUT_RECORD_FORMATS_H
#define OUTPUT_RECORD_FORMATS_H

#include <cstdint>

#include "base/little_endian.h"

// Every record begins with a 16-bit signature and the 32-bit length of the
// whole record, packed.
inline constexpr uint32_t RecordPrefixSize = 6;

inline constexpr uint16_t GraphicRecordSignature = 153;
inline constexpr uint32_t GraphicRecordLength = 28;
inline constexpr uint16_t GraphicRecordLayout = 166;

inline constexpr uint16_t BitmapHeaderSignature = 149;
inline constexpr uint32_t BitmapHeaderLength = 38;
inline constexpr uint16_t BitmapHeaderLayout = 162;

// The tables after the converter's pixel records: a 6-byte prefix written
// under its layout code, then the entries.
inline constexpr uint16_t ColorTableSignature = 151;
inline constexpr uint16_t ColorTablePrefixLayout = 164;
inline constexpr uint16_t ColorTableEntrySize = 3;  // RGB, one byte per channel
inline constexpr uint16_t SecondaryTableSignature = 152;
inline constexpr uint16_t SecondaryTablePrefixLayout = 165;
inline constexpr uint16_t SecondaryTableEntrySize = 24;  // the converter's band directory entry

// A new document begins with this 16-bit word.
inline constexpr uint16_t DocumentLeadingWord = 1;
// Written before a record that would otherwise begin at an odd offset.
inline constexpr uint8_t PadByte = '?';

inline void PutRecordPrefix(uint8_t* record, uint16_t signature, uint32_t length) {
    PutLittleEndian16(record, signature);
    PutLittleEndian32(record + 2, length);
}

#endif
