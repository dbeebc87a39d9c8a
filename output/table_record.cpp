/*
 * Appends one table record at an even offset: a prefix carrying the full length, then the locked
 * block's entries, with *position moved only once both writes have succeeded.
 */
#include "output/table_record.h"

#include "output/output_file.h"
#include "host/document_records.h"

Status WriteTableRecord(HostFile output, uint32_t* position, const TableRecordKind& kind, uint16_t count,
                        BlockGuard table) {
    // Widened before multiplying: 65535 entries of 24 bytes make 1572840, far beyond 16 bits.
    const uint32_t entryBytes = uint32_t{kind.entrySize} * count;
    const uint32_t length = RecordPrefixSize + entryBytes;
    uint8_t prefix[RecordPrefixSize];
    PutRecordPrefix(prefix, kind.signature, length);

    // The pad advances this copy, so a failing write leaves *position unchanged.
    uint32_t start = *position;
    const Status padded = PadToEven(output, &start);
    if (padded != 0) return padded;
    const Status prefixWritten = HostWriteRecord(output, kind.layout, prefix, 1);
    if (prefixWritten != 0) return prefixWritten;

    BlockLock entries;
    const Status locked = entries.Lock(table.Get());
    if (locked != 0) return locked;
    const Status entriesWritten = HostFileWrite(output, entries.Address(), entryBytes);
    if (entriesWritten != 0) return entriesWritten;
    *position = start + length;
    return 0;
}
