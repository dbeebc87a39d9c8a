#include "tiff/build_color_table.h"

#include "base/host_guards.h"

namespace {

// Entry k of each channel, as TIFF 6.0 stores ColorMap: all reds, then all
// greens, then all blues, 16 bits each.  Only the high byte is kept.
void ConvertColorMap(const uint8_t* raw, uint8_t* table, uint16_t entryCount, bool bigEndian) {
    const uint32_t channelBytes = 2u * entryCount;
    const uint32_t highByte = bigEndian ? 0 : 1;
    for (uint32_t k = 0; k < entryCount; ++k) {
        for (uint32_t channel = 0; channel < 3; ++channel)
            table[3 * k + channel] = raw[channel * channelBytes + 2 * k + highByte];
    }
}

}  // namespace

Status BuildColorTable(HostFile source, const TIFFInfo& info, uint16_t entryCount, HostMem* table) {
    *table = 0;
    // Both blocks have the raw map's size, 6 bytes per entry; the triples
    // fill the first half of the table block and the rest stays zero.
    const uint32_t size = 6u * entryCount;

    // Laid out so that a failure frees the raw block before the table.
    BlockGuard colorTable;
    BlockGuard raw;
    const Status rawAllocated = HostMemAlloc(FilterBlockType, size, raw.Receive());
    if (rawAllocated != 0) return rawAllocated;
    const Status tableAllocated = HostMemAlloc(FilterBlockType, size, colorTable.Receive());
    if (tableAllocated != 0) return tableAllocated;
    const Status positioned = HostFileSeek(source, info.colorMapOffset);
    if (positioned != 0) return positioned;

    {
        // Unlocked in reverse: the table first, then the raw block.
        BlockLock rawLock;
        const Status rawLocked = rawLock.Lock(raw.Get());
        if (rawLocked != 0) return rawLocked;
        const Status read = HostFileRead(source, rawLock.Address(), size);
        if (read != 0) return read;
        BlockLock tableLock;
        const Status tableLocked = tableLock.Lock(colorTable.Get());
        if (tableLocked != 0) return tableLocked;
        ConvertColorMap(rawLock.Address(), tableLock.Address(), entryCount, info.bigEndian);
    }
    *table = colorTable.Release();
    return 0;
}
