/*
 * Turns an encoded stream into a file, decodes it into a second file and hands back the status,
 * the read count and the rows written. Decode builds the source and its matching image
 * description, then passes both to DecodeFile, which tests can also call with their own. Resource
 * checks run around the decode and again at teardown.
 */
#include "tests/huffman/decoder_fixture.h"

#include "tests/support/tiff_builder.h"
#include "tiff/modified_huffman.h"
#include "velmora/velmora.h"

namespace huffmantest {

TIFFInfo BilevelInfo(Geometry geometry, uint32_t dataOffset) {
    TIFFInfo info{};
    info.width = geometry.width;
    info.height = geometry.height;
    info.planeCount = 1;
    info.samplesPerPixel = 1;
    info.photometric = 0;
    info.compression = 2;
    info.bitsPerPixel = 1;
    info.plane[0].bitsPerSample = 1;
    // Rounds up to whole bytes, so width 13 gives 20 / 8 = 2; a caller's own value is taken
    // unchecked, even one too small for the width.
    info.plane[0].bytesPerRow =
        geometry.bytesPerRow.value_or(static_cast<uint16_t>((uint32_t{geometry.width} + 7) / 8));
    info.plane[0].storageBits = 8;
    info.plane[0].dataOffset = dataOffset;
    // Widened first, as two 16-bit factors would multiply as int and could overflow.
    info.plane[0].planeSize = uint32_t{info.height} * info.plane[0].bytesPerRow;
    info.stripOffset = dataOffset;
    return info;
}

DecodeOutcome DecoderTest::Decode(const std::vector<uint8_t>& stream, Geometry geometry, uint32_t dataOffset) {
    std::vector<uint8_t> file(dataOffset, 0xA5);  // filler that is no stream
    file.insert(file.end(), stream.begin(), stream.end());
    const std::string path = dir_.File("stream.bin");
    testsupport::WriteFile(path, file);
    return DecodeFile(path, BilevelInfo(geometry, dataOffset));
}

DecodeOutcome DecoderTest::DecodeFile(const std::string& path, const TIFFInfo& info) {
    DecodeOutcome outcome;
    HostFile source = 0;
    HostFile temp = 0;
    const std::string rowsPath = dir_.File("rows.bin");
    // EXPECT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(HostFileOpenRead(path.c_str(), &source), 0);
    EXPECT_EQ(HostFileCreate(rowsPath.c_str(), 1, &temp), 0);
    EXPECT_EQ(HostFileSeek(source, info.plane[0].dataOffset), 0);
    const uint32_t blocksBefore = VelmoraLiveBlockCount();
    // Reset after the setup, so that the count covers the decode alone.
    VelmoraResetCalls();
    outcome.status = DecodeModifiedHuffman(source, temp, info);
    outcome.reads = VelmoraCallCount(VelmoraOpFileRead);
    // Both blocks are released on every return, unlocked before being freed.
    EXPECT_EQ(VelmoraLiveBlockCount(), blocksBefore);
    EXPECT_EQ(VelmoraLockedFreeCount(), 0u);
    EXPECT_EQ(HostFileClose(source), 0);
    EXPECT_EQ(HostFileClose(temp), 0);
    outcome.rows = testsupport::ReadFile(rowsPath);
    return outcome;
}

void DecoderTest::TearDown() {
    EXPECT_EQ(VelmoraBadHandleCount(), 0u);
    VelmoraResetBreaches();
    VelmoraClearFault();
}

}  // namespace huffmantest
