// The document reader over arbitrary bytes, and an append onto them; the
// rules every input must keep are in document_invariants.h.
#include <cstddef>
#include <cstdint>

#include "fuzz/document_invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckDocumentInvariants(data, size);
    return 0;
}
