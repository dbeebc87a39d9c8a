#include "tiff/read_tiff_info.h"

#include "base/filter_status.h"

namespace {

// TIFF 6.0 tags that the reader handles; all others are skipped.
enum : uint16_t {
    TagImageWidth = 256,
    TagImageLength = 257,
    TagBitsPerSample = 258,
    TagCompression = 259,
    TagPhotometricInterpretation = 262,
    TagFillOrder = 266,
    TagStripOffsets = 273,
    TagOrientation = 274,
    TagSamplesPerPixel = 277,
    TagRowsPerStrip = 278,
    TagStripByteCounts = 279,
    TagMinSampleValue = 280,
    TagMaxSampleValue = 281,
    TagPlanarConfiguration = 284,
    TagColorMap = 320,
    TagSampleFormat = 339,
};

constexpr uint8_t BigEndianMark = 0x4D;     // "MM"
constexpr uint8_t LittleEndianMark = 0x49;  // "II"
constexpr uint16_t PhotometricAbsent = 255;
constexpr uint16_t OrientationTopLeft = 1;
constexpr uint16_t PlanarChunky = 1;
// Image dimensions are 16-bit in the record and in the document.
constexpr uint32_t MaxDimension = 0xFFFF;
// TIFF 6.0 defaults for tags a file may leave out.
constexpr uint16_t DefaultCompression = CompressionNone;
constexpr uint16_t DefaultBitsPerSample = 1;
constexpr uint32_t DefaultRowsPerStrip = 0xFFFFFFFF;  // the whole image in one strip
// An entry's 4-byte value field holds up to this many SHORT values itself;
// beyond that it holds their offset (TIFF 6.0, section 2).
constexpr uint32_t ShortsInValueField = 2;
// The inline pair of bits-per-sample values serves this many planes.
constexpr uint16_t InlineBitsPerSampleCount = ShortsInValueField;
// A row size beyond this does not fit TIFFPlane::bytesPerRow.
constexpr uint64_t MaxBytesPerRow = 0xFFFF;

constexpr uint32_t EntrySize = 12;

// Where the walk stands and what it has seen besides the record's fields.
struct WalkState {
    HostFile source;
    uint32_t nextEntry;
    uint16_t inlineBitsPerSample[InlineBitsPerSampleCount] = {DefaultBitsPerSample, DefaultBitsPerSample};
    bool haveInlineBitsPerSample = false;
    bool haveBitsPerSampleOffset = false;
    bool widthTooLarge = false;
    bool heightTooLarge = false;
};

struct Entry {
    uint8_t bytes[EntrySize];

    [[nodiscard]] uint16_t Tag(const TIFFInfo& info) const { return GetTIFFShort(bytes, info); }
    [[nodiscard]] uint16_t Type(const TIFFInfo& info) const { return GetTIFFShort(bytes + 2, info); }
    [[nodiscard]] uint32_t Count(const TIFFInfo& info) const { return GetTIFFLong(bytes + 4, info); }
    [[nodiscard]] uint16_t FirstShort(const TIFFInfo& info) const { return GetTIFFShort(bytes + 8, info); }
    [[nodiscard]] uint32_t ValueLong(const TIFFInfo& info) const { return GetTIFFLong(bytes + 8, info); }
    // The entry's single value; a LONG keeps its low 16 bits.
    [[nodiscard]] uint16_t Single(const TIFFInfo& info) const {
        return Type(info) == FieldTypeShort ? FirstShort(info) : static_cast<uint16_t>(ValueLong(info));
    }
    // The entry as the rules after the acceptance stage read it.
    [[nodiscard]] TIFFEntryValues Values(const TIFFInfo& info) const {
        return {Type(info), Count(info), {bytes[8], bytes[9], bytes[10], bytes[11]}};
    }
    // Whether the single value loses bits in a 16-bit field.
    [[nodiscard]] bool SingleExceeds16Bits(const TIFFInfo& info) const {
        return Type(info) != FieldTypeShort && ValueLong(info) > MaxDimension;
    }
};

// Reads the first value of an array stored at the entry's offset, then goes
// back to the next entry.  That last positioning is not examined: a failure
// there shows in the next entry's read.
[[nodiscard]] Status FetchFirstValue(const WalkState& walk, const Entry& entry, const TIFFInfo& info, uint16_t type,
                                     uint32_t* value) {
    *value = 0;
    const Status positioned = HostFileSeek(walk.source, entry.ValueLong(info));
    if (positioned != 0) return positioned;
    uint8_t bytes[4] = {};
    const uint32_t size = type == FieldTypeShort ? 2 : 4;
    const Status read = HostFileRead(walk.source, bytes, size);
    if (read != 0) return read;
    *value = type == FieldTypeShort ? GetTIFFShort(bytes, info) : GetTIFFLong(bytes, info);
    static_cast<void>(HostFileSeek(walk.source, walk.nextEntry));
    return 0;
}

[[nodiscard]] Status TakeStripOffset(const WalkState& walk, const Entry& entry, TIFFInfo& info) {
    const uint16_t type = entry.Type(info);
    const uint32_t count = entry.Count(info);
    if (type == FieldTypeShort && count <= ShortsInValueField) {
        info.stripOffset = entry.FirstShort(info);
    } else if (type == FieldTypeLong && count == 1) {
        info.stripOffset = entry.ValueLong(info);
    } else if (type == FieldTypeShort || type == FieldTypeLong) {
        const Status fetched = FetchFirstValue(walk, entry, info, type, &info.stripOffset);
        if (fetched != 0) return fetched;
    } else {
        return 0;  // other types are skipped
    }
    info.stripOffsets = entry.Values(info);
    info.noStripOffsets = false;
    return 0;
}

[[nodiscard]] Status TakeMaxSampleValue(const WalkState& walk, const Entry& entry, TIFFInfo& info) {
    uint32_t maxValue = entry.FirstShort(info);
    if (entry.Count(info) > ShortsInValueField) {
        const Status fetched = FetchFirstValue(walk, entry, info, FieldTypeShort, &maxValue);
        if (fetched != 0) return fetched;
    }
    info.bitsPerPixel = static_cast<uint16_t>(BitLength(static_cast<uint16_t>(maxValue)) * info.samplesPerPixel);
    return 0;
}

void TakePlanarConfiguration(const Entry& entry, TIFFInfo& info) {
    info.planeCount = entry.Single(info) == PlanarChunky ? 1 : info.samplesPerPixel;
    // SamplesPerPixel 0 before a planar configuration leaves no plane to
    // divide the bits per pixel by; the plane count check refuses it.
    if (info.planeCount == 0) return;
    info.bitsPerPixel = static_cast<uint16_t>(info.bitsPerPixel / info.planeCount);
}

[[nodiscard]] Status HandleEntry(WalkState& walk, const Entry& entry, TIFFInfo& info) {
    switch (entry.Tag(info)) {
    case TagImageWidth:
        info.width = entry.Single(info);
        walk.widthTooLarge = entry.SingleExceeds16Bits(info);
        return 0;
    case TagImageLength:
        info.height = entry.Single(info);
        walk.heightTooLarge = entry.SingleExceeds16Bits(info);
        return 0;
    case TagBitsPerSample:
        if (entry.Count(info) > InlineBitsPerSampleCount) {
            info.bitsPerSampleOffset = entry.ValueLong(info);
            walk.haveBitsPerSampleOffset = true;
        } else {
            // The entry's first value serves plane 0 and plane 1 alike.
            walk.inlineBitsPerSample[0] = walk.inlineBitsPerSample[1] = entry.FirstShort(info);
            walk.haveInlineBitsPerSample = true;
        }
        return 0;
    case TagCompression: info.compression = entry.Single(info); return 0;
    case TagPhotometricInterpretation:
        info.photometric = entry.Single(info);
        info.bitsPerPixel = 1;
        return 0;
    case TagStripOffsets: return TakeStripOffset(walk, entry, info);
    case TagOrientation:
        // The converter writes rows top to bottom as stored.
        return entry.Single(info) == OrientationTopLeft ? Status{0} : Status{StatusBadOrientation};
    case TagSamplesPerPixel: info.samplesPerPixel = entry.Single(info); return 0;
    case TagMinSampleValue:
        if (entry.Count(info) > ShortsInValueField) {
            uint32_t unused = 0;
            return FetchFirstValue(walk, entry, info, FieldTypeShort, &unused);
        }
        return 0;
    case TagMaxSampleValue: return TakeMaxSampleValue(walk, entry, info);
    case TagPlanarConfiguration: TakePlanarConfiguration(entry, info); return 0;
    case TagColorMap: info.colorMapOffset = entry.ValueLong(info); return 0;
    case TagFillOrder: info.fillOrder = entry.Single(info); return 0;
    // Recorded only: their values are read after the acceptance rules, so
    // that reading them cannot change what those rules decide.
    case TagSampleFormat: info.sampleFormat = entry.Values(info); return 0;
    case TagStripByteCounts: info.stripByteCounts = entry.Values(info); return 0;
    case TagRowsPerStrip:
        info.rowsPerStrip = entry.Type(info) == FieldTypeShort ? entry.FirstShort(info) : entry.ValueLong(info);
        return 0;
    default: return 0;
    }
}

[[nodiscard]] Status ReadHeader(HostFile source, TIFFInfo& info, uint32_t* directory) {
    uint8_t header[8];
    const Status read = HostFileRead(source, header, sizeof header);
    if (read != 0) return read;
    // Bytes 1 to 3 (the second mark and 42) are not examined.
    if (header[0] == BigEndianMark)
        info.bigEndian = true;
    else if (header[0] == LittleEndianMark)
        info.bigEndian = false;
    else
        return StatusInvalidTIFF;
    *directory = GetTIFFLong(header + 4, info);
    return 0;
}

void SetStartingValues(TIFFInfo& info) {
    info.width = 0;
    info.height = 0;
    info.photometric = PhotometricAbsent;
    info.bitsPerPixel = 0;
    info.colorMapOffset = 0;
    info.planeCount = 1;
    info.samplesPerPixel = 1;
    info.compression = DefaultCompression;
    info.bitsPerSampleOffset = 0;
    info.stripOffset = 0;
    info.fillOrder = FillOrderMsbFirst;
    info.sampleFormat = TIFFEntryValues{};
    info.stripOffsets = TIFFEntryValues{};
    info.stripByteCounts = TIFFEntryValues{};
    info.rowsPerStrip = DefaultRowsPerStrip;
    info.dimensionTooLarge = false;
    info.noStripOffsets = true;
    info.rowTooLong = false;
    info.deferredRefusal = 0;
    for (TIFFPlane& plane : info.plane) plane = TIFFPlane{};
}

[[nodiscard]] Status WalkDirectory(WalkState& walk, TIFFInfo& info, uint32_t directory) {
    // Not examined: a failure shows as a failing or wrong entry count.
    static_cast<void>(HostFileSeek(walk.source, directory));
    uint8_t countBytes[2];
    const Status countRead = HostFileRead(walk.source, countBytes, sizeof countBytes);
    if (countRead != 0) return countRead;
    const uint16_t entryCount = GetTIFFShort(countBytes, info);
    walk.nextEntry = directory + 2;

    for (uint16_t index = 0; index < entryCount; ++index) {
        Entry entry;
        const Status read = HostFileRead(walk.source, entry.bytes, EntrySize);
        if (read != 0) return read;
        walk.nextEntry += EntrySize;
        const Status handled = HandleEntry(walk, entry, info);
        if (handled != 0) return handled;
    }
    return 0;
}

// The plane table and the bits-per-sample buffer hold 16 planes; the inline
// pair serves two.
[[nodiscard]] Status CheckPlaneCount(const TIFFInfo& info) {
    if (info.planeCount == 0 || info.planeCount > MaxTIFFPlanes) return StatusBadPlaneCount;
    if (info.planeCount > InlineBitsPerSampleCount && info.samplesPerPixel <= InlineBitsPerSampleCount)
        return StatusBadPlaneCount;
    return 0;
}

[[nodiscard]] Status ReadBitsPerSampleArray(const WalkState& walk, const TIFFInfo& info, uint16_t* bits) {
    const Status positioned = HostFileSeek(walk.source, info.bitsPerSampleOffset);
    if (positioned != 0) return positioned;
    uint8_t values[2 * MaxTIFFPlanes];
    const Status read = HostFileRead(walk.source, values, 2u * info.planeCount);
    if (read != 0) return read;
    for (uint16_t i = 0; i < info.planeCount; ++i) bits[i] = GetTIFFShort(values + 2 * i, info);
    return 0;
}

// More than 2 samples take their bits from the offset, at most 2 from the
// inline pair.  TIFF 6.0 requires the count to equal SamplesPerPixel; an
// entry on the other side of 2 is taken from where it put its values.
[[nodiscard]] Status CollectBitsPerSample(const WalkState& walk, const TIFFInfo& info, uint16_t* bits) {
    const bool manySamples = info.samplesPerPixel > InlineBitsPerSampleCount;
    const bool fromArray = manySamples ? walk.haveBitsPerSampleOffset || !walk.haveInlineBitsPerSample
                                       : walk.haveBitsPerSampleOffset && !walk.haveInlineBitsPerSample;
    if (fromArray && walk.haveBitsPerSampleOffset) return ReadBitsPerSampleArray(walk, info, bits);
    for (uint16_t i = 0; i < info.planeCount; ++i)
        bits[i] = manySamples ? walk.inlineBitsPerSample[0] : walk.inlineBitsPerSample[i];
    return 0;
}

// A row too long for bytesPerRow is left in info.rowTooLong, for the rules
// after the acceptance stage; the planes after it are still laid out, since
// more than 32 bits per sample is refused before them.
[[nodiscard]] Status LayOutPlanes(TIFFInfo& info, const uint16_t* bits) {
    uint32_t planesBefore = 0;
    for (uint16_t i = 0; i < info.planeCount; ++i) {
        TIFFPlane& plane = info.plane[i];
        const uint16_t b = bits[i];
        plane.bitsPerSample = b;
        uint16_t unit = 8;
        // Uncompressed samples wider than a byte fill 16- or 32-bit units;
        // there is no unit for samples wider than 32 bits.
        if (info.compression == CompressionNone && b > 8) {
            if (b > 32) return StatusBadBitsPerSample;
            unit = b <= 16 ? 16 : 32;
        }
        plane.storageBits = unit;
        // In 64 bits: 16-bit samples per pixel, bits and width multiply
        // past 32 bits.
        const uint64_t samples = info.planeCount == 1 ? info.samplesPerPixel : 1;
        const uint64_t rowBits = samples * b * info.width;
        const uint64_t bytesPerRow = (rowBits + unit - 1) / unit * unit / 8;
        if (bytesPerRow > MaxBytesPerRow) info.rowTooLong = true;
        plane.bytesPerRow = static_cast<uint16_t>(bytesPerRow);
        plane.planeSize = uint32_t{info.height} * plane.bytesPerRow;
        plane.dataOffset = info.stripOffset + planesBefore;
        planesBefore += plane.planeSize;
    }
    return 0;
}

void ApplyDefaults(TIFFInfo& info) {
    if (info.photometric == PhotometricAbsent)
        info.photometric = info.samplesPerPixel == 1 ? PhotometricBlackIsZero : PhotometricRGB;
    // Unsigned, so that hostile values (50000 x 50000) cannot overflow an
    // int; the field keeps the low 16 bits, as for any other 16-bit value.
    if (info.bitsPerPixel == 0 || info.planeCount == 1)
        info.bitsPerPixel = static_cast<uint16_t>(uint32_t{info.plane[0].bitsPerSample} * info.samplesPerPixel);
}

}  // namespace

uint16_t BitLength(uint16_t value) {
    uint16_t length = 0;
    for (uint32_t sum = 0, step = 1; sum < value; step *= 2, ++length) sum += step;
    return length;
}

Status ReadTIFFInfo(TIFFInfo& info, HostFile source) {
    uint32_t directory = 0;
    const Status header = ReadHeader(source, info, &directory);
    if (header != 0) return header;
    SetStartingValues(info);

    WalkState walk{source, directory};
    const Status walked = WalkDirectory(walk, info, directory);
    if (walked != 0) return walked;
    info.dimensionTooLarge = walk.widthTooLarge || walk.heightTooLarge;

    // A plane count the plane table and the bits-per-sample buffer cannot
    // hold waits for the acceptance rules, which report an unsupported
    // compression before anything else.
    info.deferredRefusal = CheckPlaneCount(info);
    if (info.deferredRefusal != 0) return 0;

    uint16_t bits[MaxTIFFPlanes];
    const Status collected = CollectBitsPerSample(walk, info, bits);
    if (collected != 0) return collected;
    const Status laidOut = LayOutPlanes(info, bits);
    if (laidOut != 0) return laidOut;
    ApplyDefaults(info);
    return 0;
}
