// Runs DecodeModifiedHuffman on a stream written into a file of a private
// folder, the way the import's compression-2 stage does: the source opened
// and positioned at the stream, a new temporary file to receive the rows.
#ifndef TESTS_HUFFMAN_DECODER_FIXTURE_H
#define TESTS_HUFFMAN_DECODER_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "tests/support/temp_dir.h"
#include "tiff/tiff_info.h"

namespace huffmantest {

struct DecodeOutcome {
    Status status = 0;
    std::vector<uint8_t> rows;  // the temporary file's bytes
    uint32_t reads = 0;         // HostFileRead calls made by the decoder
};

struct Geometry {
    Geometry(uint16_t w, uint16_t h, std::optional<uint16_t> rowBytes = std::nullopt)
        : width(w), height(h), bytesPerRow(rowBytes) {}
    uint16_t width;
    uint16_t height;
    std::optional<uint16_t> bytesPerRow;  // default: the width in whole bytes
};

class DecoderTest : public ::testing::Test {
protected:
    // The stream lies at offset dataOffset of the source, after filler.
    DecodeOutcome Decode(const std::vector<uint8_t>& stream, Geometry geometry, uint32_t dataOffset = 8);
    // Decodes a file as it stands, with the image description given.
    DecodeOutcome DecodeFile(const std::string& path, const TIFFInfo& info);
    void TearDown() override;

    testsupport::TempDir dir_;
};

[[nodiscard]] TIFFInfo BilevelInfo(Geometry geometry, uint32_t dataOffset);

}  // namespace huffmantest

#endif
