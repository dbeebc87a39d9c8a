/*
 * Fetches consecutive 16- or 32-bit values of a directory entry, from the entry itself or from the
 * file, and widens them through one shared loop. Callers check HoldsShortsOrLongs first, since
 * ReadEntryValues takes every type but LONG as two-byte values.
 */
#include "tiff/entry_values.h"

#include "base/filter_status.h"

namespace {

constexpr uint32_t ValueFieldSize = 4;

}  // namespace

bool HoldsShortsOrLongs(const TIFFEntryValues& entry) {
    return entry.type == FieldTypeShort || entry.type == FieldTypeLong;
}

Status ReadEntryValues(HostFile source, const TIFFInfo& info, const TIFFEntryValues& entry, uint32_t first,
                       uint32_t count, uint32_t* values) {
    const uint32_t size = entry.type == FieldTypeLong ? 4 : 2;
    uint8_t bytes[4 * MaxEntryValuesRead];
    const uint8_t* from = bytes;
    // TIFF 6.0 keeps the values in the entry exactly when they fit there.
    if (uint64_t{entry.count} * size <= ValueFieldSize) {
        // Two SHORTs take 4 bytes and lie here, the second at offset 2; three take 6 and are read
        // from the file.
        from = entry.field + size * first;
    } else {
        const uint64_t offset = uint64_t{GetTIFFLong(entry.field, info)} + uint64_t{size} * first;
        // Beyond the 4 GiB that a classic TIFF's offsets can reach.
        if (offset + uint64_t{size} * count > UINT32_MAX) return StatusInvalidTIFF;
        const Status positioned = HostFileSeek(source, static_cast<uint32_t>(offset));
        if (positioned != 0) return positioned;
        const Status read = HostFileRead(source, bytes, size * count);
        if (read != 0) return read;
    }
    for (uint32_t i = 0; i < count; ++i)
        values[i] = size == 4 ? GetTIFFLong(from + 4 * i, info) : GetTIFFShort(from + 2 * i, info);
    return 0;
}
