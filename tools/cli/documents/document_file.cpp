#include "tools/cli/documents/document_file.h"

#include <cstdint>
#include <filesystem>
#include <span>

#include "tools/document/byte_source.h"

namespace cli {

// Opened as the reader opens a document: a FIFO or device put in its place
// is refused, never waited on.
bool BeginsWithLeadingWord(const std::string& path) {
    std::string error;
    auto file = document::FileSource::Open(path, &error);
    uint8_t word[2] = {0, 0};
    return file && file->Size() >= 2 && !file->ReadAt(0, word) && word[0] == 0x01 && word[1] == 0x00;
}

std::optional<std::string> PrepareOutputFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!ec && std::filesystem::is_directory(folder, ec)) return std::nullopt;
    return "cannot use " + folder + " as the output folder: " + (ec ? ec.message() : std::string("it is not a folder"));
}

}  // namespace cli
