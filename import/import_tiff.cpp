// The import sequence: read, accept, decompress, write the records around
// the host's converter, release, report.
#include "import/import_tiff.h"

#include <utility>

#include "base/filter_status.h"
#include "import/import_stages.h"
#include "import/status_report.h"
#include "output/bitmap_header.h"
#include "output/output_file.h"
#include "output/table_record.h"
#include "tiff/build_color_table.h"
#include "tiff/check_image_format.h"
#include "tiff/check_pixel_data.h"
#include "tiff/read_tiff_info.h"

namespace {

// The converter's last argument: build the band directory (secondary table).
constexpr uint16_t ConvertWithBandDirectory = 1;

// The state of one import besides the resources it holds.
struct ImportState {
    TIFFInfo info;
    BitmapHeaderBuffer header;
    uint32_t dataOffset = 0;
    uint32_t headerPosition = 0;
};

// A palette image leaves with its colour table held.  A failing host call
// while building it leaves directly, before any output exists.  The rules
// on the pixel data come last, so that a directory the layout rules refuse,
// or whose colour map cannot be read, ends as it always has.
[[nodiscard]] StageResult AcceptImage(ImportResources& held, ImportState& state) {
    uint16_t paletteSize = 0;
    const Status accepted = CheckImageFormat(state.info, &paletteSize);
    if (accepted != 0) return CommonExit(accepted);
    if (paletteSize != 0) {
        const Status built = BuildColorTable(held.source.Get(), state.info, paletteSize, held.colorTable.Receive());
        if (built != 0) return DirectExit(built);
        state.header.Set(HeaderField::ColorCount, paletteSize);
    }
    const Status pixelData = CheckPixelData(held.source.Get(), state.info);
    return pixelData != 0 ? CommonExit(pixelData) : Continue();
}

[[nodiscard]] StageResult PositionSource(ImportResources& held, ImportState& state) {
    if (state.info.compression == CompressionModifiedHuffman)
        return RunCompression2Stage(held, state.info, &state.dataOffset);
    state.dataOffset = state.info.plane[0].dataOffset;
    // Not examined: the converter is handed the data offset as well.
    static_cast<void>(HostFileSeek(held.source.Get(), state.dataOffset));
    return Continue();
}

// The graphic record and the placeholder header.  A failure leaves
// directly: the document holds part of an image the host must discard.
[[nodiscard]] StageResult WriteLeadingRecords(ImportResources& held, ImportState& state) {
    const HostFile output = held.output.Get();
    const Status graphic = WriteGraphicRecord(output);
    if (graphic != 0) return DirectExit(graphic);
    // Without the size the final header would later go over the document's
    // first bytes.
    uint32_t size = 0;
    const Status sized = HostFileSize(output, &size);
    if (sized != 0) return DirectExit(sized);
    const Status padded = PadToEven(output, &size);
    if (padded != 0) return DirectExit(padded);
    state.headerPosition = size;
    return DirectOnFailure(WriteBitmapHeader(output, state.header));
}

[[nodiscard]] StageResult Convert(ImportResources& held, ImportState& state) {
    const TIFFInfo& info = state.info;
    uint16_t conversionCount = 0;
    uint16_t colorCount = state.header.Get(HeaderField::ColorCount);
    uint16_t secondaryCount = 0;
    const Status converted = HostConvertBitmap(
        held.source.Get(), held.output.Get(), state.dataOffset, info.width, info.height, info.planeCount,
        info.bitsPerPixel, info.samplesPerPixel, info.photometric, &conversionCount, held.colorTable.Receive(),
        held.secondaryTable.Receive(), &colorCount, &secondaryCount, ConvertWithBandDirectory);
    ShowProgressText(HostTextConverting);
    if (converted != 0) return DirectExit(converted);
    state.header.Set(HeaderField::ConversionCount, conversionCount);
    state.header.Set(HeaderField::ColorCount, colorCount);
    state.header.Set(HeaderField::SecondaryCount, secondaryCount);
    return Continue();
}

// Every write from here on is examined: a failure would leave a broken
// image in a document reported as imported.
[[nodiscard]] StageResult WriteFinalRecords(ImportResources& held, ImportState& state) {
    const HostFile output = held.output.Get();
    const TIFFInfo& info = state.info;
    CompleteBitmapHeader(
        state.header, {info.width, info.height, info.samplesPerPixel, info.plane[0].bitsPerSample, info.bitsPerPixel});
    const Status returned = HostFileSeek(output, state.headerPosition);
    if (returned != 0) return DirectExit(returned);
    const Status rewritten = WriteBitmapHeader(output, state.header);
    if (rewritten != 0) return DirectExit(rewritten);

    // Without the size the tables would go over the document's first bytes.
    uint32_t position = 0;
    const Status sized = HostFileSize(output, &position);
    if (sized != 0) return DirectExit(sized);
    const Status atEnd = HostFileSeek(output, position);
    if (atEnd != 0) return DirectExit(atEnd);

    const uint16_t colorCount = state.header.Get(HeaderField::ColorCount);
    if (colorCount != 0) {
        const Status colors =
            WriteTableRecord(output, &position, ColorTableRecord, colorCount, std::move(held.colorTable));
        if (colors != 0) return DirectExit(colors);
    }
    const uint16_t secondaryCount = state.header.Get(HeaderField::SecondaryCount);
    if (secondaryCount != 0) {
        const Status secondary =
            WriteTableRecord(output, &position, SecondaryTableRecord, secondaryCount, std::move(held.secondaryTable));
        if (secondary != 0) return DirectExit(secondary);
    }
    // Closing flushes the document's last bytes; a failure there loses them.
    return DirectOnFailure(held.output.Close());
}

// Runs the stages in order until one leaves.  Whatever is held is released
// when `held` ends, on return, before the caller reports the status.
[[nodiscard]] StageResult RunImport(HostFile source, const char* outputName, OutputMode mode) {
    ImportResources held;
    held.source.Replace(source);
    ImportState state;

    const Status read = ReadTIFFInfo(state.info, held.source.Get());
    if (read != 0) return CommonExit(read);

    using Stage = StageResult (*)(ImportResources&, ImportState&);
    for (const Stage stage : {AcceptImage, PositionSource}) {
        const StageResult result = stage(held, state);
        if (result.path != ExitPath::Continue) return result;
    }
    const Status opened = OpenOutputFile(outputName, mode, held.output.Receive());
    if (opened != 0) return CommonExit(opened);
    for (const Stage stage : {WriteLeadingRecords, Convert, WriteFinalRecords}) {
        const StageResult result = stage(held, state);
        if (result.path != ExitPath::Continue) return result;
    }
    return CommonExit(0);
}

}  // namespace

extern "C" Status ImportTIFF(const char* outputName, uintptr_t flags, HostModule module, uintptr_t /*reserved*/,
                             const char* sourceName) {
    HostFile source = 0;
    const Status opened = HostFileOpenRead(sourceName, &source);
    if (opened != 0) return opened;  // nothing held, nothing shown

    const OutputMode mode = (flags & ImportFlagNewFile) != 0 ? OutputMode::Create : OutputMode::Append;
    const StageResult result = RunImport(source, outputName, mode);
    // A direct exit passes a host status on as it came; one of the filter's
    // own (a lock the host refused) is shown wherever it arose.
    if (result.path == ExitPath::Direct && !HostIsFilterStatus(result.status)) return result.status;
    return ReportImportStatus(result.status, module);
}
