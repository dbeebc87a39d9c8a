// The colour table and secondary table records appended after the
// converter's pixel records.
#ifndef OUTPUT_TABLE_RECORD_H
#define OUTPUT_TABLE_RECORD_H

#include <cstdint>

#include "host/host_services.h"
#include "base/host_guards.h"
#include "host/document_records.h"

struct TableRecordKind {
    uint16_t signature;
    uint16_t layout;     // HostWriteRecord's code for the 6-byte prefix
    uint16_t entrySize;  // bytes per entry
};

inline constexpr TableRecordKind ColorTableRecord{ColorTableSignature, ColorTablePrefixLayout, ColorTableEntrySize};
inline constexpr TableRecordKind SecondaryTableRecord{SecondaryTableSignature, SecondaryTablePrefixLayout,
                                                      SecondaryTableEntrySize};

// Writes the record at *position (after a pad byte if it is odd) and sets
// *position to the offset after it.  The table's block is released whatever
// the writes returned.  A failing prefix or entry write is returned: the
// document would otherwise hold a broken table while the import reported
// success.
[[nodiscard]] Status WriteTableRecord(HostFile output, uint32_t* position, const TableRecordKind& kind, uint16_t count,
                                      BlockGuard table);

#endif
