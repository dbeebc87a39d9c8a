#include "tools/cli/pages/page_chain.h"

#include <algorithm>
#include <map>
#include <vector>

#include "tools/cli/pages/tiff_file.h"
#include "tools/convert/chain_messages.h"
#include "tools/convert/tiff_codes.h"

namespace cli {
namespace {

enum : uint16_t { TypeShort = 3, TypeLong = 4 };

// The first value of a SHORT or LONG entry, inline or at its offset; 0 for
// other types and for values the file does not hold.
uint32_t FirstValue(TiffFile& file, const uint8_t* entry) {
    const uint16_t type = file.U16(entry + 2);
    const uint32_t count = file.U32(entry + 4);
    if (type != TypeShort && type != TypeLong) return 0;
    const uint32_t size = type == TypeShort ? 2 : 4;
    uint8_t value[4] = {};
    if (uint64_t{count} * size <= 4)
        std::copy(entry + 8, entry + 12, value);
    else if (!file.Read(file.U32(entry + 8), value, size))
        return 0;
    return type == TypeShort ? file.U16(value) : file.U32(value);
}

void TakeEntry(TiffFile& file, const uint8_t* entry, PageFacts& page) {
    const uint32_t count = file.U32(entry + 4);
    switch (file.U16(entry)) {
    case tiffcodes::ImageWidth: page.width = FirstValue(file, entry); break;
    case tiffcodes::ImageLength: page.height = FirstValue(file, entry); break;
    case tiffcodes::BitsPerSample: page.bitsPerSample = static_cast<uint16_t>(FirstValue(file, entry)); break;
    case tiffcodes::Compression: page.compression = static_cast<uint16_t>(FirstValue(file, entry)); break;
    case tiffcodes::PhotometricInterpretation: page.photometric = static_cast<uint16_t>(FirstValue(file, entry)); break;
    case tiffcodes::FillOrder: page.fillOrder = static_cast<uint16_t>(FirstValue(file, entry)); break;
    case tiffcodes::SamplesPerPixel: page.samplesPerPixel = static_cast<uint16_t>(FirstValue(file, entry)); break;
    case tiffcodes::PlanarConfiguration: page.planarConfiguration = static_cast<uint16_t>(FirstValue(file, entry)); break;
    case tiffcodes::StripOffsets:
        page.tiled = false;
        page.stripsOrTiles = count;
        break;
    case tiffcodes::TileOffsets:
        page.tiled = true;
        page.stripsOrTiles = count;
        break;
    default: break;
    }
}

// Reads the directory at offset into page and the offset of the next into
// *next, or says why it cannot be read.
std::optional<std::string> ReadDirectory(TiffFile& file, uint32_t offset, size_t number, PageFacts& page,
                                         uint32_t* next) {
    uint8_t countBytes[2];
    if (offset < TiffHeaderSize || !file.Read(offset, countBytes, 2))
        return chainmessages::OutsideTheFile(number, offset, offset < TiffHeaderSize, file.Size());
    const uint16_t entries = file.U16(countBytes);
    // The entries and the next directory's offset must all be in the file.
    if (uint64_t{offset} + 2 + uint64_t{entries} * TiffEntrySize + 4 > file.Size())
        return chainmessages::RunsPastTheEnd(number, offset, file.Size());
    page.directoryOffset = offset;
    // The entries and the next offset in one read: a seek and a read per
    // entry cost a system call each, a stream refilling its buffer for both.
    std::vector<uint8_t> block(size_t{entries} * TiffEntrySize + 4);
    if (!file.Read(uint64_t{offset} + 2, block.data(), static_cast<uint32_t>(block.size()))) {
        *next = 0;
        return std::nullopt;
    }
    for (uint32_t i = 0; i < entries; ++i) TakeEntry(file, block.data() + size_t{i} * TiffEntrySize, page);
    *next = file.U32(block.data() + size_t{entries} * TiffEntrySize);
    return std::nullopt;
}

}  // namespace

std::optional<PageChain> ReadPageChain(const std::string& path, std::string* error) {
    TiffFile file(path);
    if (!file.Open()) {
        *error = "cannot read " + path;
        return std::nullopt;
    }
    const auto header = file.ReadHeader();
    if (!header) {
        *error = chainmessages::NotTiff(path);
        return std::nullopt;
    }
    PageChain chain;
    chain.bigEndian = header->bigEndian;
    if (header->version == TiffBigTiffVersion) {
        chain.bigTiff = true;
        return chain;
    }
    if (header->version != TiffClassicVersion) {
        *error = path + " is not a TIFF file (its version is " + std::to_string(header->version) + ", not 42)";
        return std::nullopt;
    }
    std::map<uint32_t, size_t> seen;  // directory offset -> its number
    uint32_t offset = header->firstDirectory;
    while (offset != 0) {
        const size_t number = chain.pages.size() + 1;
        if (const auto [at, isNew] = seen.emplace(offset, number); !isNew) {
            chain.brokenAt = chainmessages::Loops(number, at->second, offset);
            break;
        }
        PageFacts page;
        uint32_t next = 0;
        if (auto broken = ReadDirectory(file, offset, number, page, &next)) {
            chain.brokenAt = *broken;
            break;
        }
        chain.pages.push_back(page);
        offset = next;
    }
    return chain;
}

}  // namespace cli
