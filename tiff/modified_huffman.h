// The Modified Huffman decoder of TIFF compression 2 (TIFF 6.0, section 10):
// expands the compressed rows of plane 0 into uncompressed one-bit rows.
#ifndef TIFF_MODIFIED_HUFFMAN_H
#define TIFF_MODIFIED_HUFFMAN_H

#include "host/host_services.h"
#include "tiff/tiff_info.h"

// Reads the stream of plane 0 from source, which stands at plane 0's data
// offset, and writes info.height rows of plane 0's bytes per row to temp:
// pixel i is bit i mod 8 of byte i div 8 from the most significant bit,
// 1 white, 0 black, bits at and past the width 0.  Returns 0 once every row is
// written; StatusBadRunLength when a run passes the end of a row, the stream
// ends early or holds bits that fit no code; StatusUnsupportedFormat when
// width one-bit pixels do not fit in plane 0's bytes per row; otherwise the
// failing host operation's status.  Both files stay open.
[[nodiscard]] Status DecodeModifiedHuffman(HostFile source, HostFile temp, const TIFFInfo& info);

#endif
