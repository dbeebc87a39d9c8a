// HostWriteRecord: packed little-endian records, each checked against its
// layout before any is written, so that a mismatch leaves the file as it was.
#include <cstddef>
#include <cstdint>

#include "host/document_records.h"
#include "velmora/core/faults.h"
#include "velmora/core/internal.h"

namespace {

struct Layout {
    uint16_t code;
    uint16_t signature;
    uint32_t size;         // bytes written per record
    uint32_t minLength;    // the length field of the record ...
    uint32_t exactLength;  // ... equals this when not 0
    uint32_t stride;       // ... and (length - size) is a multiple of this when not 0
};

// The record shapes of the host's document format.  The table and pixel
// prefixes are followed by their entries or rows, which the writer appends
// with HostFileWrite; their length field counts those too.
constexpr Layout kLayouts[] = {
    {GraphicRecordLayout, GraphicRecordSignature, GraphicRecordLength, GraphicRecordLength, GraphicRecordLength, 0},
    {BitmapHeaderLayout, BitmapHeaderSignature, BitmapHeaderLength, BitmapHeaderLength, BitmapHeaderLength, 0},
    // The colour table and the band directory: their entries follow.
    {ColorTablePrefixLayout, ColorTableSignature, RecordPrefixSize, RecordPrefixSize, 0, ColorTableEntrySize},
    {SecondaryTablePrefixLayout, SecondaryTableSignature, RecordPrefixSize, RecordPrefixSize, 0,
     SecondaryTableEntrySize},
    // The converter's pixel record prefix: the rows follow.
    {PixelRecordPrefixLayout, PixelRecordSignature, PixelRecordPrefixSize, PixelRecordPrefixSize, 0, 0},
};

const Layout* FindLayout(uint16_t code) {
    for (const Layout& layout : kLayouts)
        if (layout.code == code) return &layout;
    return nullptr;
}

bool Fits(const Layout& layout, const uint8_t* record) {
    if (GetLittleEndian16(record) != layout.signature) return false;
    const uint32_t length = GetLittleEndian32(record + 2);
    if (length < layout.minLength) return false;
    if (layout.exactLength != 0 && length != layout.exactLength) return false;
    if (layout.stride != 0 && (length - layout.size) % layout.stride != 0) return false;
    return true;
}

}  // namespace

extern "C" Status HostWriteRecord(HostFile file, uint16_t layoutCode, const void* record, uint16_t count) {
    if (Status status = velmora::faults::Enter(VelmoraOpWriteRecord)) return status;
    if (record == nullptr || count == 0) return VelmoraBadArgument;
    const Layout* layout = FindLayout(layoutCode);
    if (layout == nullptr) return VelmoraUnknownLayout;
    const auto* bytes = static_cast<const uint8_t*>(record);
    for (uint16_t i = 0; i < count; ++i)
        if (!Fits(*layout, bytes + size_t{i} * layout->size)) return VelmoraRecordMismatch;
    return velmora::internal::FileWrite(file, record, uint32_t{count} * layout->size);
}
