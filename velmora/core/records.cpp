// HostWriteRecord: packed little-endian records, each checked against its
// layout before any is written, so that a mismatch leaves the file as it was.
#include <cstddef>
#include <cstdint>

#include "velmora/core/faults.h"
#include "velmora/core/internal.h"

namespace {

struct Layout {
    uint16_t code;
    uint16_t signature;
    uint32_t size;        // bytes written per record
    uint32_t minLength;   // the length field of the record ...
    uint32_t exactLength; // ... equals this when not 0
    uint32_t stride;      // ... and (length - size) is a multiple of this when not 0
};

// The record shapes of the host's document format.  The table and pixel
// prefixes are followed by their entries or rows, which the writer appends
// with HostFileWrite; their length field counts those too.
constexpr Layout kLayouts[] = {
    {166, 153, 28, 28, 28, 0},  // graphic record
    {162, 149, 38, 38, 38, 0},  // bitmap header
    {164, 151, 6, 6, 0, 3},     // colour table prefix: RGB triples follow
    {165, 152, 6, 6, 0, 24},    // secondary table prefix: 24-byte band entries follow
    {163, 150, 14, 14, 0, 0},   // pixel record prefix (the converter's): rows follow
};

const Layout* FindLayout(uint16_t code) {
    for (const Layout& layout : kLayouts)
        if (layout.code == code) return &layout;
    return nullptr;
}

uint16_t LittleEndian16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t LittleEndian32(const unsigned char* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

bool Fits(const Layout& layout, const unsigned char* record) {
    if (LittleEndian16(record) != layout.signature) return false;
    const uint32_t length = LittleEndian32(record + 2);
    if (length < layout.minLength) return false;
    if (layout.exactLength != 0 && length != layout.exactLength) return false;
    if (layout.stride != 0 && (length - layout.size) % layout.stride != 0) return false;
    return true;
}

}  // namespace

extern "C" Status HostWriteRecord(HostFile file, uint16_t layoutCode, const void* record,
                                  uint16_t count) {
    if (Status status = velmora::faults::Enter(VelmoraOpWriteRecord)) return status;
    if (record == nullptr || count == 0) return VelmoraBadArgument;
    const Layout* layout = FindLayout(layoutCode);
    if (layout == nullptr) return VelmoraUnknownLayout;
    const auto* bytes = static_cast<const unsigned char*>(record);
    for (uint16_t i = 0; i < count; ++i)
        if (!Fits(*layout, bytes + size_t{i} * layout->size)) return VelmoraRecordMismatch;
    return velmora::internal::FileWrite(file, record, uint32_t{count} * layout->size);
}
