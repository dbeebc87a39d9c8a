// The Modified Huffman decoder alone over an arbitrary stream.  The first
// four bytes choose the width and height, so that the fuzzer explores row
// geometry as well as codes.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "host/host_services.h"
#include "tiff/modified_huffman.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const std::string& dir = fuzzsupport::WorkDir();
    const std::string stream = dir + "/stream.bin";
    fuzzsupport::WriteInput(stream, data + 4, size - 4);

    TIFFInfo info;
    std::memset(&info, 0, sizeof info);
    // Widths up to 4095 and heights up to 255 keep one run quick.
    info.width = static_cast<uint16_t>((data[0] | data[1] << 8) & 0x0FFF);
    info.height = data[2];
    info.samplesPerPixel = 1;
    info.planeCount = 1;
    info.compression = 2;
    info.bitsPerPixel = 1;
    info.plane[0].bitsPerSample = 1;
    info.plane[0].storageBits = 8;
    info.plane[0].bytesPerRow = static_cast<uint16_t>((info.width + 7) / 8 + (data[3] & 3));
    info.plane[0].dataOffset = 0;

    HostFile source = 0;
    HostFile temp = 0;
    char path[256] = {0};
    if (HostFileOpenRead(stream.c_str(), &source) != 0) return 0;
    if (HostFileCreateTemp(0, "~tiff", 0, path, 255, &temp) != 0) {
        (void)HostFileClose(source);
        return 0;
    }
    (void)DecodeModifiedHuffman(source, temp, info);
    (void)HostFileClose(temp);
    (void)HostFileClose(source);
    (void)HostFileDelete(path);
    fuzzsupport::CheckNothingLeft();
    return 0;
}
