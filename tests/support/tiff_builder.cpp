/*
 * Collects directory entries and pixel data through chained calls and lays them out as a TIFF file
 * with one directory: header, entries, values too long for an entry, pixel data. Values are
 * encoded as each entry is added, but offsets are worked out only when the file is built, since
 * they depend on the number of entries. Entries are written in the order they were added, without
 * sorting by tag.
 */
#include "tests/support/tiff_builder.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>

namespace testsupport {

TiffBuilder::TiffBuilder(ByteOrder order) : order_(order) {}

void TiffBuilder::Put16(std::vector<uint8_t>& out, uint16_t v) const {
    if (order_ == ByteOrder::Big) {
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
    } else {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
}

// 0x00010002 becomes 00 01 00 02 in big-endian order and 02 00 01 00 in little-endian order.
void TiffBuilder::Put32(std::vector<uint8_t>& out, uint32_t v) const {
    if (order_ == ByteOrder::Big) {
        Put16(out, static_cast<uint16_t>(v >> 16));
        Put16(out, static_cast<uint16_t>(v));
    } else {
        Put16(out, static_cast<uint16_t>(v));
        Put16(out, static_cast<uint16_t>(v >> 16));
    }
}

TiffBuilder& TiffBuilder::Short(uint16_t tag, std::vector<uint16_t> values) {
    // The count is in values, not bytes: three SHORTs give count 3 and a 6-byte payload, which
    // Build stores after the directory.
    Entry e{tag, TypeShort, static_cast<uint32_t>(values.size()), {}};
    for (uint16_t v : values) Put16(e.payload, v);
    entries_.push_back(std::move(e));
    return *this;
}

TiffBuilder& TiffBuilder::Long(uint16_t tag, std::vector<uint32_t> values) {
    Entry e{tag, TypeLong, static_cast<uint32_t>(values.size()), {}};
    for (uint32_t v : values) Put32(e.payload, v);
    entries_.push_back(std::move(e));
    return *this;
}

TiffBuilder& TiffBuilder::Raw(uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> valueBytes) {
    // Exactly four bytes make Build write them inline, whatever type and count claim. Shorter
    // input is padded with zeros and longer input is cut.
    valueBytes.resize(4, 0);
    Entry e{tag, type, count, std::move(valueBytes)};
    e.payload.resize(4);
    entries_.push_back(std::move(e));
    // Raw payloads are always kept inline: mark them by count of bytes 4.
    entries_.back().type = type;
    return *this;
}

TiffBuilder& TiffBuilder::StripOffsetsToData() {
    // The zeros hold the place of an offset that Build fills in; at four bytes they reserve no
    // room after the directory.
    Entry e{TagStripOffsets, TypeLong, 1, {0, 0, 0, 0}};
    e.pointsAtData = true;
    entries_.push_back(std::move(e));
    return *this;
}

TiffBuilder& TiffBuilder::ColorMap(std::vector<uint16_t> values) { return Short(TagColorMap, std::move(values)); }

TiffBuilder& TiffBuilder::Data(std::vector<uint8_t> bytes) {
    data_ = std::move(bytes);
    return *this;
}

TiffBuilder& TiffBuilder::OrderMark(uint8_t mark) {
    orderMark_ = mark;
    return *this;
}

// Header 8, entry count 2, 12 for each entry and 4 for the next-directory offset: nine entries
// give 8 + 2 + 108 + 4 = 122.
uint32_t TiffBuilder::ExtraStart() const { return static_cast<uint32_t>(8 + 2 + 12 * entries_.size() + 4); }

uint32_t TiffBuilder::DataOffset() const {
    uint32_t offset = ExtraStart();
    // Odd sizes are rounded up to even, 7 to 8 for example. Build pads in the same way, and the
    // two must stay in step.
    for (const Entry& e : entries_)
        if (e.payload.size() > 4) offset += static_cast<uint32_t>((e.payload.size() + 1) & ~size_t{1});
    return offset;
}

std::vector<uint8_t> TiffBuilder::Build() const {
    std::vector<uint8_t> out;
    if (order_ == ByteOrder::Big)
        out = {'M', 'M', 0, 42};
    else
        out = {'I', 'I', 42, 0};
    // Negative means no override, so 0 can be used as a mark too. Numbers keep the builder's byte
    // order.
    if (orderMark_ >= 0) out[0] = static_cast<uint8_t>(orderMark_);
    Put32(out, 8);
    Put16(out, static_cast<uint16_t>(entries_.size()));

    std::vector<uint8_t> extra;
    const uint32_t extraStart = ExtraStart();
    const uint32_t dataOffset = DataOffset();
    for (const Entry& e : entries_) {
        Put16(out, e.tag);
        Put16(out, e.type);
        Put32(out, e.count);
        if (e.pointsAtData) {
            Put32(out, dataOffset);
        } else if (e.payload.size() <= 4) {
            std::vector<uint8_t> inline4 = e.payload;
            // Short values sit at the front of the field in both orders: a big-endian SHORT 6 is
            // stored as 00 06 00 00.
            inline4.resize(4, 0);
            out.insert(out.end(), inline4.begin(), inline4.end());
        } else {
            // The offset is taken before the payload is appended, so it names the payload's first
            // byte.
            Put32(out, extraStart + static_cast<uint32_t>(extra.size()));
            extra.insert(extra.end(), e.payload.begin(), e.payload.end());
            if (extra.size() % 2) extra.push_back(0);
        }
    }
    Put32(out, 0);  // no next directory
    out.insert(out.end(), extra.begin(), extra.end());
    // Entries that point at the data already hold dataOffset, so a layout that came out
    // differently would make them wrong.
    if (out.size() != dataOffset) throw std::logic_error("TiffBuilder layout");
    out.insert(out.end(), data_.begin(), data_.end());
    return out;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open is caught here as well, because writing to an unopened stream leaves it in a
    // failed state.
    if (!f) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

bool FileExists(const std::string& path) {
    struct stat st {};
    // stat follows links, so a dangling link counts as absent, while a folder counts as existing.
    return ::stat(path.c_str(), &st) == 0;
}

std::string SharedPath(const std::string& relative) {
    const std::string path = std::string(TIFFIMPORT_SHARED_DIR) + "/" + relative;
#ifdef _WIN32
    // With its drive: a Windows program takes an argument that begins with
    // "/" for an option.
    return std::filesystem::absolute(path).string();
#else
    return path;
#endif
}

}  // namespace testsupport
