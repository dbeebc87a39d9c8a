// The directory reader: plane layouts of typical and extreme images, the
// walk over unusual entries and the bounds that keep file values from
// indexing past the plane table.
#include <functional>

#include "base/filter_status.h"
#include "tests/filter/filter_fixture.h"
#include "tiff/read_tiff_info.h"

using namespace testsupport;

namespace {

using Directory = std::function<void(TiffBuilder&)>;

class ReadTIFFInfoTest : public FilterTest {
protected:
    Status Read(const std::vector<uint8_t>& bytes) {
        const HostFile source = OpenRead(WriteTiff(bytes));
        VelmoraResetCalls();
        return ReadTIFFInfo(info_, source);
    }
    Status Read(const Directory& directory, ByteOrder order = ByteOrder::Little) {
        TiffBuilder builder(order);
        directory(builder);
        return Read(builder.Build());
    }
    TIFFInfo info_{};
};

struct LayoutCase {
    const char* name;
    Directory directory;
    uint16_t planeCount;
    uint16_t storageBits;
    uint16_t bytesPerRow;
    uint32_t planeSize;
    std::vector<uint32_t> dataOffsets;
    uint16_t bitsPerPixel;
};

const std::vector<LayoutCase>& Layouts() {
    static const std::vector<LayoutCase> cases = {
        {"bilevel compression 2, 100x10",
         [](TiffBuilder& b) {
             b.Short(TagImageWidth, {100}).Short(TagImageLength, {10}).Short(TagBitsPerSample, {1});
             b.Short(TagCompression, {2}).Short(TagPhotometric, {0}).Long(TagStripOffsets, {8});
         },
         1,
         8,
         13,
         130,
         {8},
         1},
        {"RGB chunky 8-8-8, 10x4",
         [](TiffBuilder& b) {
             b.Short(TagImageWidth, {10}).Short(TagImageLength, {4}).Short(TagBitsPerSample, {8, 8, 8});
             b.Short(TagCompression, {1}).Short(TagPhotometric, {2}).Long(TagStripOffsets, {64});
             b.Short(TagSamplesPerPixel, {3});
         },
         1,
         8,
         30,
         120,
         {64},
         24},
        {"RGB planar 8-8-8, 10x4",
         [](TiffBuilder& b) {
             b.Short(TagImageWidth, {10}).Short(TagImageLength, {4}).Short(TagBitsPerSample, {8, 8, 8});
             b.Short(TagCompression, {1}).Short(TagPhotometric, {2}).Long(TagStripOffsets, {64});
             b.Short(TagSamplesPerPixel, {3}).Short(TagPlanarConfiguration, {2});
         },
         3,
         8,
         10,
         40,
         {64, 104, 144},
         24},
        {"RGB planar 8-8-8, 10x4, MaxSampleValue 255",
         [](TiffBuilder& b) {
             b.Short(TagImageWidth, {10}).Short(TagImageLength, {4}).Short(TagBitsPerSample, {8, 8, 8});
             b.Short(TagCompression, {1}).Short(TagPhotometric, {2}).Long(TagStripOffsets, {64});
             b.Short(TagSamplesPerPixel, {3}).Short(TagMaxSampleValue, {255}).Short(TagPlanarConfiguration, {2});
         },
         3,
         8,
         10,
         40,
         {64, 104, 144},
         8},
        {"gray 12 bits uncompressed, 3x1",
         [](TiffBuilder& b) {
             b.Short(TagImageWidth, {3}).Short(TagImageLength, {1}).Short(TagBitsPerSample, {12});
             b.Short(TagCompression, {1}).Short(TagPhotometric, {1}).Long(TagStripOffsets, {200});
         },
         1,
         16,
         6,
         6,
         {200},
         12},
        {"gray 12 bits compression 2, 3x1",
         [](TiffBuilder& b) {
             b.Short(TagImageWidth, {3}).Short(TagImageLength, {1}).Short(TagBitsPerSample, {12});
             b.Short(TagCompression, {2}).Short(TagPhotometric, {1}).Long(TagStripOffsets, {200});
         },
         1,
         8,
         5,
         5,
         {200},
         12},
        {"8000-pixel RGB row (192000 bits)",
         [](TiffBuilder& b) {
             b.Short(TagImageWidth, {8000}).Short(TagImageLength, {2}).Short(TagBitsPerSample, {8, 8, 8});
             b.Short(TagPhotometric, {2}).Long(TagStripOffsets, {8}).Short(TagSamplesPerPixel, {3});
         },
         1,
         8,
         24000,
         48000,
         {8},
         24},
        // Bits per pixel keeps the low 16 bits of 50000 x 50000, a product
        // past the range of int.
        {"50000 samples of 50000 bits, width 0, LZW",
         [](TiffBuilder& b) {
             b.Short(TagImageLength, {1}).Short(TagBitsPerSample, {50000}).Short(TagCompression, {5});
             b.Long(TagStripOffsets, {8}).Short(TagSamplesPerPixel, {50000});
         },
         1,
         8,
         0,
         0,
         {8},
         static_cast<uint16_t>(50000u * 50000u)},
    };
    return cases;
}

TEST_F(ReadTIFFInfoTest, LaysOutPlanesInBothByteOrders) {
    for (const LayoutCase& c : Layouts()) {
        for (ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
            SCOPED_TRACE(std::string(c.name) + (order == ByteOrder::Big ? ", big-endian" : ", little-endian"));
            ASSERT_EQ(Read(c.directory, order), 0);
            EXPECT_EQ(info_.bigEndian, order == ByteOrder::Big);
            ASSERT_EQ(info_.planeCount, c.planeCount);
            EXPECT_EQ(info_.bitsPerPixel, c.bitsPerPixel);
            for (uint16_t i = 0; i < c.planeCount; ++i) {
                EXPECT_EQ(info_.plane[i].storageBits, c.storageBits);
                EXPECT_EQ(info_.plane[i].bytesPerRow, c.bytesPerRow);
                EXPECT_EQ(info_.plane[i].planeSize, c.planeSize);
                EXPECT_EQ(info_.plane[i].dataOffset, c.dataOffsets[i]);
            }
        }
    }
}

const Directory kStripOnly = [](TiffBuilder& b) { b.Long(TagStripOffsets, {8}); };

TEST_F(ReadTIFFInfoTest, ReadsOrderFromTheFirstByteOnly) {
    // "IM" with no 42 is little-endian; "MI" with no 42 is big-endian.
    std::vector<uint8_t> little =
        TiffBuilder(ByteOrder::Little).Short(TagImageWidth, {300}).Long(TagStripOffsets, {8}).Build();
    little[1] = 'M';
    little[2] = little[3] = 0;
    ASSERT_EQ(Read(little), 0);
    EXPECT_FALSE(info_.bigEndian);
    EXPECT_EQ(info_.width, 300);

    std::vector<uint8_t> big =
        TiffBuilder(ByteOrder::Big).Short(TagImageWidth, {300}).Long(TagStripOffsets, {8}).Build();
    big[1] = 'I';
    big[2] = big[3] = 7;
    ASSERT_EQ(Read(big), 0);
    EXPECT_TRUE(info_.bigEndian);
    EXPECT_EQ(info_.width, 300);
}

TEST_F(ReadTIFFInfoTest, RefusesAnUnknownOrderMarkAfterReadingOnlyTheHeader) {
    for (uint8_t mark : {0x00, 0x4E, 0x69, 0xFF}) {
        SCOPED_TRACE(int{mark});
        TiffBuilder builder;
        builder.Long(TagStripOffsets, {8}).OrderMark(mark);
        EXPECT_EQ(Read(builder.Build()), StatusInvalidTIFF);
        EXPECT_EQ(VelmoraCallCount(VelmoraOpFileRead), 1u);
        EXPECT_EQ(VelmoraCallCount(VelmoraOpFileSeek), 0u);
    }
}

TEST_F(ReadTIFFInfoTest, GivesTheTIFFDefaultsForAbsentTags) {
    ASSERT_EQ(Read(kStripOnly), 0);
    EXPECT_EQ(info_.width, 0);
    EXPECT_EQ(info_.height, 0);
    EXPECT_EQ(info_.samplesPerPixel, 1);
    EXPECT_EQ(info_.planeCount, 1);
    EXPECT_EQ(info_.colorMapOffset, 0u);
    EXPECT_EQ(info_.photometric, 1);
    EXPECT_EQ(info_.compression, 1);             // TIFF 6.0 default
    EXPECT_EQ(info_.plane[0].bitsPerSample, 1);  // TIFF 6.0 default
    EXPECT_EQ(info_.bitsPerPixel, 1);
    EXPECT_EQ(info_.plane[0].dataOffset, 8u);
}

TEST_F(ReadTIFFInfoTest, RefusesADirectoryWithoutStripOffsets) {
    // TIFF 6.0 gives StripOffsets no default: an empty directory, a tiled
    // image, or a StripOffsets entry of another type names no pixel data.
    // The refusal waits for the acceptance rules and the colour map.
    const std::vector<Directory> directories = {
        [](TiffBuilder&) {},
        [](TiffBuilder& b) { b.Short(TagImageWidth, {16}).Long(TagTileOffsets, {100}); },
        [](TiffBuilder& b) { b.Raw(TagStripOffsets, TypeByte, 1, {9}); },
    };
    for (size_t i = 0; i < directories.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(Read(directories[i]), 0);
        EXPECT_TRUE(info_.noStripOffsets);
        EXPECT_EQ(info_.deferredRefusal, 0);
    }
}

TEST_F(ReadTIFFInfoTest, OrientationOtherThanOneStopsTheWalk) {
    const auto directory = [](uint16_t orientation) {
        return [orientation](TiffBuilder& b) {
            b.Long(TagStripOffsets, {8}).Short(TagOrientation, {orientation}).Short(TagSamplesPerPixel, {3});
        };
    };
    ASSERT_EQ(Read(directory(1)), 0);
    EXPECT_EQ(info_.samplesPerPixel, 3);

    EXPECT_EQ(Read(directory(3)), StatusBadOrientation);
    // Header, entry count, the two entries up to Orientation, no more.
    EXPECT_EQ(VelmoraCallCount(VelmoraOpFileRead), 4u);
}

TEST_F(ReadTIFFInfoTest, SkipsUnlistedTagsWithoutReadingTheirValues) {
    ASSERT_EQ(Read([](TiffBuilder& b) {
                  b.Short(TagFillOrder, {2}).Long(TagStripOffsets, {500, 900, 1300});
                  b.Short(TagRowsPerStrip, {1}).Long(TagStripByteCounts, {40, 40, 40});
              }),
              0);
    EXPECT_EQ(VelmoraCallCount(VelmoraOpFileRead), 2u + 4u + 1u);  // + the first strip offset
    EXPECT_EQ(VelmoraCallCount(VelmoraOpFileSeek), 1u + 2u);       // directory, fetch and back
    EXPECT_EQ(info_.plane[0].dataOffset, 500u);                    // the first strip only
}

TEST_F(ReadTIFFInfoTest, TakesTheFirstStripOffsetByTypeAndCount) {
    struct Case {
        const char* name;
        Directory directory;
        uint32_t stripOffset;
    };
    const std::vector<Case> cases = {
        {"SHORT, 1", [](TiffBuilder& b) { b.Short(TagStripOffsets, {500}); }, 500},
        {"SHORT, 2 inline",
         [](TiffBuilder& b) {
             b.Short(TagStripOffsets, {500, 600});
         },
         500},
        {"SHORT, 3 at the offset",
         [](TiffBuilder& b) {
             b.Short(TagStripOffsets, {500, 600, 700});
         },
         500},
        {"LONG, 1", [](TiffBuilder& b) { b.Long(TagStripOffsets, {70000}); }, 70000},
        {"LONG, 2 at the offset",
         [](TiffBuilder& b) {
             b.Long(TagStripOffsets, {70000, 80000});
         },
         70000},
        {"BYTE after LONG leaves it",
         [](TiffBuilder& b) { b.Long(TagStripOffsets, {1234}).Raw(TagStripOffsets, TypeByte, 1, {9}); }, 1234},
    };
    for (const Case& c : cases) {
        for (ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
            SCOPED_TRACE(std::string(c.name) + (order == ByteOrder::Big ? ", big" : ", little"));
            ASSERT_EQ(Read(c.directory, order), 0);
            EXPECT_EQ(info_.plane[0].dataOffset, c.stripOffset);
        }
    }
}

TEST(BitLengthTest, CountsTheBitsOfTheValue) {
    const std::pair<uint16_t, uint16_t> cases[] = {{0, 0}, {1, 1}, {2, 2}, {255, 8}, {256, 9}, {65535, 16}};
    for (const auto& [value, length] : cases) EXPECT_EQ(BitLength(value), length) << value;
}

TEST_F(ReadTIFFInfoTest, MaxSampleValueSetsThePlanarBitsPerPixel) {
    struct Case {
        std::vector<uint16_t> maxSampleValue;
        uint16_t planar;
        uint16_t bitsPerPixel;
    };
    const std::vector<Case> cases = {
        {{0}, 2, 24},  // bit length 0: back to bits per sample times samples
        {{1}, 2, 1},      {{255}, 2, 8},           {{256}, 2, 9},
        {{65535}, 2, 16}, {{255, 255, 255}, 2, 8},  // fetched from the offset
        {{1}, 1, 24},                               // chunky: no effect
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.maxSampleValue) + " planar " + std::to_string(c.planar));
        ASSERT_EQ(Read([&c](TiffBuilder& b) {
                      b.Short(TagImageWidth, {4}).Short(TagBitsPerSample, {8, 8, 8}).Short(TagPhotometric, {2});
                      b.Long(TagStripOffsets, {8}).Short(TagSamplesPerPixel, {3});
                      b.Short(TagMaxSampleValue, c.maxSampleValue).Short(TagPlanarConfiguration, {c.planar});
                  }),
                  0);
        EXPECT_EQ(info_.bitsPerPixel, c.bitsPerPixel);
    }
}

TEST_F(ReadTIFFInfoTest, ChunkyManySamplesReadOneBitsPerSampleValue) {
    ASSERT_EQ(Read([](TiffBuilder& b) {
                  b.Short(TagBitsPerSample, {8, 4, 2, 1}).Long(TagStripOffsets, {8}).Short(TagSamplesPerPixel, {4});
              }),
              0);
    EXPECT_EQ(info_.plane[0].bitsPerSample, 8);
    EXPECT_EQ(info_.bitsPerPixel, 32);
    // Header, count, three entries, strip: no more than 2 bytes of the bits.
    EXPECT_EQ(VelmoraCallCount(VelmoraOpFileRead), 2u + 3u + 1u);
}

TEST_F(ReadTIFFInfoTest, StorageUnitOfWideSamplesDependsOnCompression) {
    const auto directory = [](uint16_t compression, uint16_t bits) {
        return [=](TiffBuilder& b) {
            b.Short(TagImageWidth, {3}).Short(TagBitsPerSample, {bits}).Short(TagCompression, {compression});
            b.Long(TagStripOffsets, {8});
        };
    };
    EXPECT_EQ(Read(directory(1, 33)), StatusBadBitsPerSample);
    ASSERT_EQ(Read(directory(2, 33)), 0);
    EXPECT_EQ(info_.plane[0].storageBits, 8);
    ASSERT_EQ(Read(directory(1, 32)), 0);
    EXPECT_EQ(info_.plane[0].storageBits, 32);
    EXPECT_EQ(info_.plane[0].bytesPerRow, 12);
}

TEST_F(ReadTIFFInfoTest, PassesOnTheStatusOfAFailingFetch) {
    // MinSampleValue's values are never used, yet a fetch that fails ends
    // the reader.  Reads: header, count, two entries, then the fetch.
    const Directory directory = [](TiffBuilder& b) {
        b.Long(TagStripOffsets, {8}).Short(TagMinSampleValue, {0, 0, 0});
    };
    struct Case {
        VelmoraOp op;
        uint32_t n;
        Status status;
    };
    for (const Case& c : {Case{VelmoraOpFileSeek, 2, VelmoraSeekError}, Case{VelmoraOpFileRead, 5, VelmoraReadError},
                          Case{VelmoraOpFileRead, 5, static_cast<Status>(0x8104)}}) {
        SCOPED_TRACE(c.n);
        TiffBuilder builder;
        directory(builder);
        const HostFile source = OpenRead(WriteTiff(builder.Build()));
        VelmoraFailCall(c.op, c.n, c.status);
        EXPECT_EQ(ReadTIFFInfo(info_, source), c.status);
        EXPECT_TRUE(VelmoraFaultFired());
    }
}

TEST_F(ReadTIFFInfoTest, PhotometricOf255CountsAsAbsent) {
    for (uint16_t samples : {1, 3}) {
        ASSERT_EQ(Read([samples](TiffBuilder& b) {
                      b.Short(TagPhotometric, {255}).Long(TagStripOffsets, {8}).Short(TagSamplesPerPixel, {samples});
                  }),
                  0);
        EXPECT_EQ(info_.photometric, samples == 1 ? 1 : 2);
    }
}

TEST_F(ReadTIFFInfoTest, RefusesPlaneCountsOutsideThePlaneTableAndMarksLongRows) {
    struct Case {
        const char* name;
        Directory directory;
        Status status;
        bool rowTooLong = false;  // left for the rules after the acceptance stage
    };
    const std::vector<Case> cases = {
        {"SamplesPerPixel 0 before a planar configuration",
         [](TiffBuilder& b) {
             b.Long(TagStripOffsets, {8}).Short(TagSamplesPerPixel, {0}).Short(TagPlanarConfiguration, {2});
         },
         StatusBadPlaneCount},
        {"17 planes",
         [](TiffBuilder& b) {
             b.Short(TagBitsPerSample, std::vector<uint16_t>(17, 1)).Long(TagStripOffsets, {8});
             b.Short(TagSamplesPerPixel, {17}).Short(TagPlanarConfiguration, {2});
         },
         StatusBadPlaneCount},
        {"3 planes, then SamplesPerPixel 2",
         [](TiffBuilder& b) {
             b.Long(TagStripOffsets, {8}).Short(TagSamplesPerPixel, {3}).Short(TagPlanarConfiguration, {2});
             b.Short(TagSamplesPerPixel, {2});
         },
         StatusBadPlaneCount},
        {"planar samples after the configuration, 16 planes",
         [](TiffBuilder& b) {
             b.Short(TagBitsPerSample, std::vector<uint16_t>(16, 1)).Long(TagStripOffsets, {8});
             b.Short(TagSamplesPerPixel, {16}).Short(TagPlanarConfiguration, {2});
         },
         0},
        {"row of 65535 RGB pixels (24 bits each)",
         [](TiffBuilder& b) {
             b.Short(TagImageWidth, {65535}).Short(TagBitsPerSample, {8, 8, 8}).Long(TagStripOffsets, {8});
             b.Short(TagSamplesPerPixel, {3});
         },
         0, true},
        {"row of 65535 pixels of 32 bits",
         [](TiffBuilder& b) {
             b.Short(TagImageWidth, {65535}).Short(TagBitsPerSample, {32}).Long(TagStripOffsets, {8});
         },
         0, true},
        {"row of 65535 bytes",
         [](TiffBuilder& b) {
             b.Short(TagImageWidth, {65535}).Short(TagBitsPerSample, {8}).Long(TagStripOffsets, {8});
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Read(c.directory), 0);
        EXPECT_EQ(info_.deferredRefusal, c.status);
        EXPECT_EQ(info_.rowTooLong, c.rowTooLong);
    }
}

TEST_F(ReadTIFFInfoTest, ALongRowDoesNotHideALaterPlanesBitsPerSample) {
    // Plane 0's row of 80000 bytes is left for the rules after the
    // acceptance stage; plane 1's 33 bits are refused while laying out.
    EXPECT_EQ(Read([](TiffBuilder& b) {
                  b.Short(TagImageWidth, {40000}).Short(TagBitsPerSample, {16, 33, 8}).Long(TagStripOffsets, {8});
                  b.Short(TagSamplesPerPixel, {3}).Short(TagPlanarConfiguration, {2});
              }),
              StatusBadBitsPerSample);
}

TEST_F(ReadTIFFInfoTest, RecordsWhatTheAcceptanceRulesCheckBeyondTheLayout) {
    struct Case {
        const char* name;
        Directory directory;
        uint16_t fillOrder;
        uint32_t sampleFormatCount;  // values recorded, not read; 0: absent
        bool dimensionTooLarge;
        uint16_t width;
    };
    const std::vector<Case> cases = {
        {"absent", kStripOnly, 1, 0, false, 0},
        {"FillOrder 2", [](TiffBuilder& b) { b.Short(TagFillOrder, {2}).Long(TagStripOffsets, {8}); }, 2, 0, false, 0},
        {"SampleFormat 2 inline", [](TiffBuilder& b) { b.Long(TagStripOffsets, {8}).Short(TagSampleFormat, {2}); }, 1,
         1, false, 0},
        {"SampleFormat 3 for three samples, at an offset",
         [](TiffBuilder& b) {
             b.Long(TagStripOffsets, {8}).Short(TagSampleFormat, {3, 3, 3});
         },
         1, 3, false, 0},
        {"LONG width 65535", [](TiffBuilder& b) { b.Long(TagImageWidth, {65535}).Long(TagStripOffsets, {8}); }, 1, 0,
         false, 65535},
        {"LONG width 70000", [](TiffBuilder& b) { b.Long(TagImageWidth, {70000}).Long(TagStripOffsets, {8}); }, 1, 0,
         true, 4464},
        {"LONG length 65536", [](TiffBuilder& b) { b.Long(TagImageLength, {65536}).Long(TagStripOffsets, {8}); }, 1, 0,
         true, 0},
        {"a later SHORT width overrides",
         [](TiffBuilder& b) { b.Long(TagImageWidth, {70000}).Short(TagImageWidth, {9}).Long(TagStripOffsets, {8}); }, 1,
         0, false, 9},
    };
    for (const Case& c : cases) {
        for (ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
            SCOPED_TRACE(std::string(c.name) + (order == ByteOrder::Big ? ", big" : ", little"));
            ASSERT_EQ(Read(c.directory, order), 0);
            EXPECT_EQ(info_.fillOrder, c.fillOrder);
            EXPECT_EQ(info_.sampleFormat.count, c.sampleFormatCount);
            EXPECT_EQ(info_.dimensionTooLarge, c.dimensionTooLarge);
            EXPECT_EQ(info_.width, c.width);
        }
    }
}

TEST_F(ReadTIFFInfoTest, ReadsNoValuesOfTheEntriesLaterRulesCheck) {
    // SampleFormat, StripByteCounts and the strips after the first are
    // recorded as they stand: values beyond the end of the file do not
    // change what the reader returns.  Only the first strip's offset is
    // fetched, as it always was.
    constexpr uint32_t kPastTheEnd = 100000;
    const std::vector<uint8_t> pastTheEnd = {0xA0, 0x86, 0x01, 0x00};
    ASSERT_EQ(Read([&](TiffBuilder& b) {
                  b.Short(TagImageWidth, {4}).Short(TagImageLength, {2}).Short(TagRowsPerStrip, {1});
                  b.Long(TagStripOffsets, {8, 12});
                  b.Raw(TagStripByteCounts, TypeLong, 2, pastTheEnd);
                  b.Raw(TagSampleFormat, TypeShort, 3, pastTheEnd);
              }),
              0);
    EXPECT_EQ(info_.stripOffset, 8u);
    EXPECT_EQ(info_.stripOffsets.count, 2u);
    EXPECT_EQ(info_.rowsPerStrip, 1u);
    EXPECT_EQ(info_.stripByteCounts.count, 2u);
    EXPECT_EQ(GetTIFFLong(info_.stripByteCounts.field, info_), kPastTheEnd);
    EXPECT_EQ(info_.sampleFormat.count, 3u);
    EXPECT_EQ(Read([&](TiffBuilder& b) { b.Raw(TagStripOffsets, TypeLong, 2, pastTheEnd); }), VelmoraEndOfFile);
}

TEST_F(ReadTIFFInfoTest, TakesBitsPerSampleFromWhereTheEntryPutThem) {
    struct Case {
        const char* name;
        Directory directory;
        std::vector<uint16_t> bits;  // per plane
    };
    const std::vector<Case> cases = {
        {"three samples, one inline value",
         [](TiffBuilder& b) {
             b.Short(TagBitsPerSample, {8}).Long(TagStripOffsets, {8}).Short(TagSamplesPerPixel, {3});
         },
         {8}},
        {"three planes, one inline value",
         [](TiffBuilder& b) {
             b.Short(TagBitsPerSample, {4}).Long(TagStripOffsets, {8}).Short(TagSamplesPerPixel, {3});
             b.Short(TagPlanarConfiguration, {2});
         },
         {4, 4, 4}},
        {"one sample, values at an offset",
         [](TiffBuilder& b) {
             b.Short(TagBitsPerSample, {4, 2, 2}).Long(TagStripOffsets, {8});
         },
         {4}},
        {"two planes, values at an offset",
         [](TiffBuilder& b) {
             b.Short(TagBitsPerSample, {4, 2, 2}).Long(TagStripOffsets, {8}).Short(TagSamplesPerPixel, {2});
             b.Short(TagPlanarConfiguration, {2});
         },
         {4, 2}},
        {"three samples, no entry",
         [](TiffBuilder& b) { b.Long(TagStripOffsets, {8}).Short(TagSamplesPerPixel, {3}); },
         {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Read(c.directory), 0);
        ASSERT_EQ(info_.planeCount, c.bits.size());
        for (size_t i = 0; i < c.bits.size(); ++i) EXPECT_EQ(info_.plane[i].bitsPerSample, c.bits[i]) << i;
    }
}

}  // namespace
