// Opening the document and the records and padding that surround the
// converter's output.
#ifndef OUTPUT_OUTPUT_FILE_H
#define OUTPUT_OUTPUT_FILE_H

#include <cstdint>

#include "host/host_services.h"

enum class OutputMode { Create, Append };

// Create: a new document, beginning with the leading word 01 00.  Append:
// an existing document, positioned at its end and padded to an even size.
// On failure nothing is left open and *output is 0.
[[nodiscard]] Status OpenOutputFile(const char* name, OutputMode mode, HostFile* output);

// Writes the 28-byte GraphicRecord at the output's position.
[[nodiscard]] Status WriteGraphicRecord(HostFile output);

// Makes *position, where the next record goes, even: when it is odd, writes
// the pad byte there and adds one.  The pad byte's write is examined: a
// record after a lost pad byte would start at an odd offset.
[[nodiscard]] Status PadToEven(HostFile output, uint32_t* position);

#endif
