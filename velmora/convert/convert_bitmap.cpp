// HostConvertBitmap: appends an uncompressed image's pixels to a document as
// pixel records (band_layout.h) in the formats of pixel_formats.h, and
// leaves the colour table and, on request, a band directory for the caller.
//
// The last argument, flags:
//   bit 0  build the band directory: a block (type 0x0C02) of one 24-byte
//          entry per pixel record, returned through secondaryTable with its
//          entry count in secondaryCount.  Clear: no directory, the
//          secondary handle and count are set to 0.
//   other bits are ignored.
//
// Nothing is written unless the whole conversion can succeed as far as can
// be known beforehand: the layout is convertible, the source holds the
// image, and the output stays below 4 GiB.  On any failure the blocks made
// by this call are freed and the caller's handles and counts are left as
// they came.  The conversion keeps no state outside the call, so imports on
// several threads may convert at once.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "velmora/convert/band_layout.h"
#include "velmora/convert/block_guard.h"
#include "velmora/convert/crc32.h"
#include "velmora/convert/pixel_formats.h"
#include "velmora/convert/record_stage.h"
#include "velmora/core/faults.h"
#include "velmora/core/internal.h"
#include "velmora/velmora.h"

namespace velmora::convert {
namespace {

constexpr uint16_t kColorTableBlockType = 0x0C01;
constexpr uint16_t kBandDirectoryBlockType = 0x0C02;
constexpr uint16_t kFlagBuildBandDirectory = 0x0001;
// Offsets and sizes of the host's files are unsigned 32-bit.
constexpr uint64_t kFileLimit = uint64_t{1} << 32;

struct Job {
    HostFile source;
    HostFile output;
    uint32_t dataOffset;
    uint32_t outputStart;
    PixelLayout layout;
    BandPlan plan;
};

// Where the caller wants the results; written only on success.
struct Results {
    uint16_t* conversionCount;
    HostMem* colorTable;
    HostMem* secondaryTable;
    uint16_t* colorCount;
    uint16_t* secondaryCount;
};

using Buffer = std::unique_ptr<uint8_t[]>;

Buffer AllocateBuffer(uint32_t size) { return Buffer(new (std::nothrow) uint8_t[size]); }

Status CheckSourceHolds(HostFile source, uint32_t dataOffset, uint64_t needed) {
    uint32_t size = 0;
    if (const Status status = internal::FileSize(source, &size); status != 0) { return status; }
    return uint64_t{size} >= uint64_t{dataOffset} + needed ? 0 : VelmoraSourceTooShort;
}

// A table handed in stays the caller's; it only has to be a live block
// large enough for its entries, so that a later reader of it does not run
// off its end.
Status CheckTableHandedIn(HostMem table, uint16_t count) {
    const uint32_t size = internal::MemSize(table);
    if (size == 0) { return VelmoraBadMemHandle; }
    return size >= uint32_t{count} * 3 ? 0 : VelmoraCannotConvert;
}

// Reads one band of every plane of the source into `into`, planes back to
// back: each plane lies height rows after the one before it.
Status ReadPlanesOfBand(const Job& job, Band band, uint8_t* into) {
    const PixelLayout& layout = job.layout;
    const uint32_t bandBytes = band.rows * layout.sourceRowBytes;
    const uint32_t planeBytes = uint32_t{job.plan.height} * layout.sourceRowBytes;
    for (uint32_t p = 0; p < layout.planes; ++p) {
        // Within the source size checked before: no overflow.
        const uint32_t at = job.dataOffset + p * planeBytes + uint32_t{band.firstRow} * layout.sourceRowBytes;
        if (const Status status = internal::FileSeek(job.source, at); status != 0) { return status; }
        if (const Status status = internal::FileRead(job.source, into + p * bandBytes, bandBytes); status != 0) {
            return status;
        }
    }
    return 0;
}

// A single plane's source rows are read several bands at a time, at least
// as many bytes as velmora's file buffer holds: a read that large goes
// straight to the system, where one of a band would be copied through the
// buffer on the way.  Rows kept as they are then reach their records in
// the same pass that computes their CRC.
constexpr uint32_t kSourceRunBytes = RecordStage::kWriteAlignment;

bool ReadsRuns(const PixelLayout& layout) { return layout.planes == 1; }

uint32_t BandsPerSourceRun(const PixelLayout& layout, const BandPlan& plan) {
    if (!ReadsRuns(layout)) { return 1; }
    const uint32_t bandBytes = SourceBandBytes(layout, plan.rowsPerBand);
    return std::min((kSourceRunBytes + bandBytes - 1) / bandBytes, plan.bandCount);
}

// Writes the bands in order through a record stage, reading the source as
// each layout needs it.
class BandWriter {
public:
    // directory: 24 bytes per band, locked, or null for none.
    BandWriter(const Job& job, uint8_t* directory)
        : job_(job), directory_(directory), stage_(job.output, job.outputStart) {}

    [[nodiscard]] Status Allocate() {
        if (const Status status = stage_.Allocate(RecordLength(job_.plan, job_.plan.rowsPerBand)); status != 0) {
            return status;
        }
        bandsPerRun_ = BandsPerSourceRun(job_.layout, job_.plan);
        readsInPlace_ = ReadsRuns(job_.layout);
        // A source the library keeps in memory needs no buffer; one that
        // does not is known at the first band, before anything is written.
        return 0;
    }

    [[nodiscard]] Status WriteBand(uint32_t index) {
        if (const Status status = stage_.MakeRoom(); status != 0) { return status; }
        if ((stage_.Position() & 1u) != 0) { *stage_.Append(1) = PadByte; }
        const Band band = BandAt(job_.plan, index);
        const uint32_t offset = stage_.Position();
        const uint32_t length = RecordLength(job_.plan, band.rows);
        uint8_t* record = stage_.Append(length);
        uint32_t crc = 0;
        if (const Status status =
                FillPixels(index, band, {record + PixelRecordPrefixSize, length - PixelRecordPrefixSize}, &crc);
            status != 0) {
            return status;
        }
        EncodeRecordPrefix(std::span<uint8_t, PixelRecordPrefixSize>(record, PixelRecordPrefixSize), length, band,
                           job_.plan.outputRowBytes);
        if (directory_ != nullptr) {
            const DirectoryEntry entry{offset, length, band, job_.plan.outputRowBytes, crc};
            EncodeDirectoryEntry(std::span<uint8_t, SecondaryTableEntrySize>(
                                     directory_ + index * SecondaryTableEntrySize, SecondaryTableEntrySize),
                                 entry);
        }
        return 0;
    }

    [[nodiscard]] Status Finish() { return stage_.Flush(); }

private:
    // The band's pixels from its source rows, and with a directory their
    // CRC.  A single plane the library keeps in memory (a temporary file
    // that has not spilled) is read in place, a band at a time; any other
    // is read into the source buffer a run of bands at a time.
    Status FillPixels(uint32_t index, Band band, std::span<uint8_t> pixels, uint32_t* crc) {
        const uint32_t bandBytes = SourceBandBytes(job_.layout, band.rows);
        if (readsInPlace_) {
            auto use = [&](std::span<const uint8_t> rows) { return PixelsFrom(rows, band, pixels, crc); };
            bool inPlace = false;
            const Status status = internal::FileReadInPlace(job_.source, bandBytes, use, &inPlace);
            if (inPlace) { return status; }
            readsInPlace_ = false;  // read from here on, as any file
        }
        if (index < runFirst_ || index - runFirst_ >= runBands_) {
            if (const Status status = ReadSource(index, band); status != 0) { return status; }
        }
        // Every band of a run but the image's last has rowsPerBand rows.
        const uint32_t inRun = index - runFirst_;
        const std::span<const uint8_t> rows(
            source_.get() + inRun * SourceBandBytes(job_.layout, job_.plan.rowsPerBand), bandBytes);
        return PixelsFrom(rows, band, pixels, crc);
    }

    Status PixelsFrom(std::span<const uint8_t> rows, Band band, std::span<uint8_t> pixels, uint32_t* crc) const {
        const PixelLayout& layout = job_.layout;
        if (RowsCopyUnchanged(layout)) {
            if (directory_ != nullptr) {
                *crc = CopyWithCrc32(rows, pixels.data());
            } else {
                std::memcpy(pixels.data(), rows.data(), pixels.size());
            }
            return 0;
        }
        if (!ConvertRows(layout, rows, band.rows, pixels)) {
            return VelmoraCannotConvert;  // unreachable: the buffers are sized for the band
        }
        if (directory_ != nullptr) { *crc = Crc32(pixels); }
        return 0;
    }

    // The source rows of the run of bands from `index`, or of the band alone
    // for several planes.
    Status ReadSource(uint32_t index, Band band) {
        if (!source_) {
            // A few bands of at most 32 KiB or one row of at most 196605 bytes: no overflow.
            source_ = AllocateBuffer(bandsPerRun_ * SourceBandBytes(job_.layout, job_.plan.rowsPerBand));
            if (!source_) { return VelmoraOutOfMemory; }
        }
        runFirst_ = index;
        runBands_ = 0;  // until the read succeeds
        if (!ReadsRuns(job_.layout)) {
            if (const Status status = ReadPlanesOfBand(job_, band, source_.get()); status != 0) { return status; }
            runBands_ = 1;
            return 0;
        }
        const uint32_t lastIndex = std::min(index + bandsPerRun_, job_.plan.bandCount) - 1;
        const Band last = BandAt(job_.plan, lastIndex);
        const uint32_t rows = uint32_t{last.firstRow} + last.rows - band.firstRow;
        if (const Status status = internal::FileRead(job_.source, source_.get(), rows * job_.layout.sourceRowBytes);
            status != 0) {
            return status;
        }
        runBands_ = lastIndex - index + 1;
        return 0;
    }

    const Job& job_;
    uint8_t* directory_;
    RecordStage stage_;
    uint32_t bandsPerRun_ = 1;
    bool readsInPlace_ = false;
    // The bands [runFirst_, runFirst_ + runBands_) are in source_.
    uint32_t runFirst_ = 0;
    uint32_t runBands_ = 0;
    Buffer source_;
};

// Writes every band as a pixel record; with a directory (24 bytes per band,
// locked) also records where each went and its CRC.
Status WriteBands(const Job& job, uint8_t* directory) {
    const BandPlan& plan = job.plan;
    if (plan.bandCount == 0) { return 0; }
    BandWriter writer(job, directory);
    if (const Status status = writer.Allocate(); status != 0) { return status; }
    if (job.layout.planes == 1) {
        if (const Status status = internal::FileSeek(job.source, job.dataOffset); status != 0) { return status; }
    }
    for (uint32_t i = 0; i < plan.bandCount; ++i) {
        if (const Status status = writer.WriteBand(i); status != 0) { return status; }
    }
    return writer.Finish();
}

Status CreateColorTable(const PixelLayout& layout, OwnedBlock& table) {
    const uint32_t bytes = CreatedTableBytes(layout);
    if (bytes == 0) { return 0; }
    if (const Status status = table.Allocate(kColorTableBlockType, bytes); status != 0) { return status; }
    const BlockLock lock(table.Get());
    if (lock.Address() == nullptr) { return VelmoraBadMemHandle; }
    FillColorTable(layout, {lock.Address(), bytes});
    return 0;
}

Status WriteWithDirectory(const Job& job, OwnedBlock& directory) {
    const BlockLock lock(directory.Get());
    if (directory.Get() != 0 && lock.Address() == nullptr) { return VelmoraBadMemHandle; }
    return WriteBands(job, lock.Address());
}

void HandOver(const Job& job, OwnedBlock& table, OwnedBlock& directory, const Results& out) {
    *out.conversionCount = static_cast<uint16_t>(job.plan.bandCount);
    switch (job.layout.table) {
    case ColorTableKind::Bilevel:
    case ColorTableKind::GreyRamp:
        *out.colorTable = table.Release();
        *out.colorCount = job.layout.colorCount;
        break;
    case ColorTableKind::None:
        *out.colorTable = 0;
        *out.colorCount = 0;
        break;
    case ColorTableKind::HandedIn: break;  // the caller's table and count, unchanged
    }
    const bool hasDirectory = directory.Get() != 0;
    *out.secondaryTable = directory.Release();
    *out.secondaryCount = hasDirectory ? static_cast<uint16_t>(job.plan.bandCount) : 0;
}

Status Convert(Job job, const SourceImage& image, uint16_t flags, const Results& out) {
    if (const Status status = ChooseLayout(image, &job.layout); status != 0) { return status; }
    if (job.layout.table == ColorTableKind::HandedIn) {
        if (const Status status = CheckTableHandedIn(*out.colorTable, *out.colorCount); status != 0) { return status; }
    }
    if (const Status status = CheckSourceHolds(job.source, job.dataOffset, SourceBytesNeeded(job.layout, image.height));
        status != 0) {
        return status;
    }
    if (const Status status = internal::FileTell(job.output, &job.outputStart); status != 0) { return status; }
    job.plan = PlanBands(image.height, job.layout.outputRowBytes);
    if (OutputEnd(job.outputStart, job.plan) >= kFileLimit) { return VelmoraOutputTooLarge; }

    OwnedBlock table;
    if (const Status status = CreateColorTable(job.layout, table); status != 0) { return status; }
    OwnedBlock directory;
    if ((flags & kFlagBuildBandDirectory) != 0 && job.plan.bandCount != 0) {
        if (const Status status =
                directory.Allocate(kBandDirectoryBlockType, job.plan.bandCount * SecondaryTableEntrySize);
            status != 0) {
            return status;
        }
    }
    if (const Status status = WriteWithDirectory(job, directory); status != 0) { return status; }
    HandOver(job, table, directory, out);
    return 0;
}

}  // namespace
}  // namespace velmora::convert

extern "C" Status HostConvertBitmap(HostFile source, HostFile output, uint32_t dataOffset, uint16_t width,
                                    uint16_t height, uint16_t planes, uint16_t bitsPerPixel, uint16_t samplesPerPixel,
                                    uint16_t photometric, uint16_t* conversionCount, HostMem* colorTable,
                                    HostMem* secondaryTable, uint16_t* colorCount, uint16_t* secondaryCount,
                                    uint16_t flags) {
    using namespace velmora::convert;
    if (const Status status = velmora::faults::Enter(VelmoraOpConvertBitmap); status != 0) { return status; }
    const Results out{conversionCount, colorTable, secondaryTable, colorCount, secondaryCount};
    if (!conversionCount || !colorTable || !secondaryTable || !colorCount || !secondaryCount) {
        return VelmoraBadArgument;
    }
    // Reading the output while appending to it would convert its own records;
    // a directory handle already held would be overwritten and lost.
    if (source == output || *secondaryTable != 0) { return VelmoraBadArgument; }
    const SourceImage image{width,           height,      planes,      bitsPerPixel,
                            samplesPerPixel, photometric, *colorCount, *colorTable != 0};
    const Job job{source, output, dataOffset, 0, {}, {}};
    return Convert(job, image, flags, out);
}
