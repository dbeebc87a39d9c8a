/*
 * Tells whether a file starts with the bytes 01 00; one that cannot be opened or is shorter gives
 * false.
 */
#include "tools/cli/document_file.h"

#include <cstdio>

namespace cli {

bool BeginsWithLeadingWord(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    unsigned char word[2] = {0, 0};
    const bool ok = std::fread(word, 1, 2, file) == 2 && word[0] == 0x01 && word[1] == 0x00;
    std::fclose(file);
    return ok;
}

}  // namespace cli
