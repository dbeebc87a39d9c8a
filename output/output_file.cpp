#include "output/output_file.h"

#include "base/host_guards.h"
#include "host/document_records.h"

namespace {

[[nodiscard]] Status CreateDocument(const char* name, FileGuard& output) {
    const Status created = HostFileCreate(name, HostFileNewFile, output.Receive());
    if (created != 0) {
        static_cast<void>(output.Release());  // the host issued no handle
        return created;
    }
    uint8_t leadingWord[2];
    PutLittleEndian16(leadingWord, DocumentLeadingWord);
    // Without the leading word the document is not one, so the failure
    // must reach the caller.
    return HostFileWrite(output.Get(), leadingWord, sizeof leadingWord);
}

[[nodiscard]] Status OpenDocumentAtEnd(const char* name, FileGuard& output) {
    const Status opened = HostFileOpenWrite(name, output.Receive());
    if (opened != 0) {
        static_cast<void>(output.Release());  // the host issued no handle
        return opened;
    }
    // Without the size, or positioned elsewhere than at the end, the import
    // would write over the document's first bytes.
    uint32_t size = 0;
    const Status sized = HostFileSize(output.Get(), &size);
    if (sized != 0) return sized;
    const Status positioned = HostFileSeek(output.Get(), size);
    if (positioned != 0) return positioned;
    return PadToEven(output.Get(), &size);
}

}  // namespace

Status OpenOutputFile(const char* name, OutputMode mode, HostFile* output) {
    *output = 0;
    FileGuard document;
    const Status status =
        mode == OutputMode::Create ? CreateDocument(name, document) : OpenDocumentAtEnd(name, document);
    if (status != 0) return status;  // the guard closes a document left open
    *output = document.Release();
    return 0;
}

Status WriteGraphicRecord(HostFile output) {
    uint8_t record[GraphicRecordLength];
    HostMemFill(record, sizeof record, 0);
    PutRecordPrefix(record, GraphicRecordSignature, GraphicRecordLength);
    return HostWriteRecord(output, GraphicRecordLayout, record, 1);
}

Status PadToEven(HostFile output, uint32_t* position) {
    if ((*position & 1) == 0) return 0;
    const Status padded = HostFileWrite(output, &PadByte, 1);
    if (padded != 0) return padded;
    *position += 1;
    return 0;
}
