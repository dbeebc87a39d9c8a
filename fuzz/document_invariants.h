// What the document reader must keep for any bytes, checked by
// fuzz_document and replayed over the kept findings by a test.  Every input
// must end in findings or a result, never a crash or a read outside the
// bytes, and the passes must agree with one another: list's record pass with
// its full pass, render's rows with the check, repair's copy with a fresh
// read of it.  When the whole-document check passes, importing a small image
// onto the document must leave it passing with one image more.  A broken
// rule aborts, naming it.
#ifndef FUZZ_DOCUMENT_INVARIANTS_H
#define FUZZ_DOCUMENT_INVARIANTS_H

#include <cstddef>
#include <cstdint>

void CheckDocumentInvariants(const uint8_t* data, size_t size);

#endif
