// Force-included (-include) into the call-count test, ahead of every other
// header: the Modified Huffman operations become calls into the library,
// and every call that the sources of the test make, the decoder's included,
// goes through a counter first, so that the test sees each call.
#ifndef TESTS_HUFFMAN_COUNTING_HUFF_CALLS_H
#define TESTS_HUFFMAN_COUNTING_HUFF_CALLS_H

#define HOST_HUFF_OUT_OF_LINE 1
#include "host/host_services.h"

#if defined(__cplusplus)
extern "C" {
#endif

typedef struct HostHuffCallCounts {
    uint32_t getCode, makeup, white, black, setPixel;
} HostHuffCallCounts;
/* Defined by the test. */
extern HostHuffCallCounts HostHuffCalls;

static inline uint16_t HostHuffCountingGetCode(const uint8_t* window, uint16_t bitIndex, uint32_t* codeState) {
    ++HostHuffCalls.getCode;
    return HostHuffGetCode(window, bitIndex, codeState);
}
static inline uint16_t HostHuffCountingMakeup(uint16_t code) {
    ++HostHuffCalls.makeup;
    return HostHuffMakeup(code);
}
static inline uint16_t HostHuffCountingWhite(uint16_t code) {
    ++HostHuffCalls.white;
    return HostHuffWhite(code);
}
static inline uint16_t HostHuffCountingBlack(uint16_t code) {
    ++HostHuffCalls.black;
    return HostHuffBlack(code);
}
static inline void HostHuffCountingSetPixel(uint8_t* row, uint16_t pixel) {
    ++HostHuffCalls.setPixel;
    HostHuffSetPixel(row, pixel);
}

#if defined(__cplusplus)
}
#endif

#define HostHuffGetCode HostHuffCountingGetCode
#define HostHuffMakeup HostHuffCountingMakeup
#define HostHuffWhite HostHuffCountingWhite
#define HostHuffBlack HostHuffCountingBlack
#define HostHuffSetPixel HostHuffCountingSetPixel

#endif
