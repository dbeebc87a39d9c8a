/*
 * Turns a WatchRecord into lines of text and back. RecordText writes labelled fields separated by
 * blanks, with the byte strings passed through HexOf, and closes them with a check sum line.
 * ParseRecord tests that sum before it reads a field, then takes the fields in the same order and
 * decodes the strings with BytesOfHex. The two must change together: the first line tells the
 * parser which of two layouts follows.
 */
#include "tools/cli/watch/watch_record.h"

#include <cinttypes>
#include <cstdio>
#include <span>
#include <sstream>
#include <vector>

#include "tools/document/crc32.h"

namespace cli {
namespace {

// ParseRecord compares the whole line, so a changed layout needs a new first line and a branch for
// it there.
constexpr const char* FirstLine = "tiffimport watch record 2";
constexpr const char* FirstLineBefore = "tiffimport watch record 1";

}  // namespace

// Two lowercase digits per byte: "a" and a newline become "610a". Empty input gives "-", because
// an empty field would vanish between blanks and >> would take the next word in its place.
std::string HexOf(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // Unsigned, since a negative char would index before digits.
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex.empty() ? "-" : hex;
}

// Reverses HexOf: "-" gives an empty string, while an odd length or a pair that does not scan as
// hex gives none.
std::optional<std::string> BytesOfHex(const std::string& hex) {
    if (hex == "-") return std::string();
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        if (std::sscanf(hex.c_str() + i, "%2x", &value) != 1) return std::nullopt;
        bytes += static_cast<char>(value);
    }
    return bytes;
}

namespace {

const char* PhaseName(WatchRecord::Phase phase) {
    switch (phase) {
    case WatchRecord::Phase::Writing: return "writing";
    case WatchRecord::Phase::Imported: return "imported";
    case WatchRecord::Phase::Failed: return "failed";
    // Leaves the switch for the return below, so the function has a value on every path.
    case WatchRecord::Phase::Taken: break;
    }
    return "taken";
}

uint32_t CrcOf(const std::string& text) {
    return document::Crc32(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace

// Writes the current layout whatever r.version says.
std::string RecordText(const WatchRecord& r) {
    std::ostringstream out;
    out << FirstLine << "\n"
        << "phase " << PhaseName(r.phase) << "\n"
        << "name " << HexOf(r.name) << "\n"
        << "source " << r.source.size << " " << r.source.mtimeNanoseconds << " " << r.source.device << " "
        << r.source.inode << " " << r.source.headCrc << " " << r.source.tailCrc << "\n"
        << "document " << HexOf(r.document) << " " << (r.documentExisted ? 1 : 0) << " " << r.documentSize << " "
        << r.documentDevice << " " << r.documentInode << " " << r.documentTail << "\n"
        << "images " << r.ends[0].end << " " << r.ends[0].tail << " " << r.ends[0].images << " " << r.ends[1].end << " "
        << r.ends[1].tail << " " << r.ends[1].images << " of " << r.imagesPlanned << "\n"
        << "message " << HexOf(r.message) << "\n";
    // The sum covers everything before the "crc " line, that line excluded.
    const std::string body = out.str();
    char crc[32];
    std::snprintf(crc, sizeof crc, "crc %08" PRIx32 "\n", CrcOf(body));
    return body + crc;
}

// Sets *error on each failure, so error must not be null.
std::optional<WatchRecord> ParseRecord(const std::string& text, std::string* error) {
    // The last match is the closing line: "r" is no hex digit, so no encoded name or message can
    // contain "crc ".
    const size_t crcAt = text.rfind("crc ");
    unsigned crc = 0;
    // The npos test comes first because the scan uses crcAt as an offset. The closing line is 13
    // bytes, 4 for "crc ", 8 digits and a newline, so a record missing its last newline is
    // refused.
    if (crcAt == std::string::npos || std::sscanf(text.c_str() + crcAt, "crc %8x\n", &crc) != 1 ||
        text.size() != crcAt + 13 || CrcOf(text.substr(0, crcAt)) != crc) {
        *error = "its check sum does not match (it is incomplete or was changed)";
        return std::nullopt;
    }
    std::istringstream in(text.substr(0, crcAt));
    std::string line, word, phase, name, document, message;
    WatchRecord r;
    int existed = 0;
    bool read = std::getline(in, line) && (line == FirstLine || line == FirstLineBefore);
    // An unknown first line also gives 1 here, but read is already false then.
    r.version = line == FirstLine ? 2 : 1;
    read = read && (in >> word >> phase) && word == "phase" && (in >> word >> name) && word == "name" &&
           (in >> word >> r.source.size >> r.source.mtimeNanoseconds >> r.source.device >> r.source.inode >>
            r.source.headCrc >> r.source.tailCrc) &&
           word == "source" &&
           (in >> word >> document >> existed >> r.documentSize >> r.documentDevice >> r.documentInode) &&
           word == "document";
    // Version 1 ends its document line at the inode and has no images line; documentTail, ends and
    // imagesPlanned then keep their zeros.
    if (read && r.version == 2)
        read = (in >> r.documentTail >> word >> r.ends[0].end >> r.ends[0].tail >> r.ends[0].images >> r.ends[1].end >>
                r.ends[1].tail >> r.ends[1].images) &&
               word == "images" && (in >> word >> r.imagesPlanned) && word == "of";
    read = read && (in >> word >> message) && word == "message";
    const auto nameBytes = BytesOfHex(name), documentBytes = BytesOfHex(document), messageBytes = BytesOfHex(message);
    // A name that is not a plain entry of INBOX would steer a move outside it.
    const bool plainName = nameBytes && !nameBytes->empty() && *nameBytes != "." && *nameBytes != ".." &&
                           nameBytes->find_first_of(std::string("/\\\0", 3)) == std::string::npos;
    if (!read || !plainName || !documentBytes || !messageBytes) {
        *error = "it is not a record of this program";
        return std::nullopt;
    }
    if (phase == "taken")
        r.phase = WatchRecord::Phase::Taken;
    else if (phase == "writing" && r.version == 2)
        r.phase = WatchRecord::Phase::Writing;
    else if (phase == "imported")
        r.phase = WatchRecord::Phase::Imported;
    else if (phase == "failed")
        r.phase = WatchRecord::Phase::Failed;
    else {
        *error = "it names an unknown phase '" + phase + "'";
        return std::nullopt;
    }
    r.name = *nameBytes;
    r.document = *documentBytes;
    r.message = *messageBytes;
    r.documentExisted = existed != 0;
    return r;
}

}  // namespace cli
