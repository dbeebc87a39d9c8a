/*
 * Gives the first reason found against appending to a document: damage to the file as a whole,
 * then, image by image, a recorded problem or a band that fails its CRC-32; nullopt when there is
 * none.
 */
#include "tools/cli/append_check.h"

#include "tools/document/document_reader.h"

namespace cli {

std::optional<std::string> WhyNotAppendable(const std::string& path) {
    const document::Document doc = document::ReadDocumentFile(path);
    if (doc.damage) return doc.damage->message;
    for (size_t i = 0; i < doc.images.size(); ++i) {
        const document::Image& image = doc.images[i];
        const std::string which = "image " + std::to_string(i + 1);
        if (image.problem) return which + ": " + image.problem->message;
        // A band without a directory entry is passed over, whatever its CrcOk() would say.
        for (size_t b = 0; b < image.bands.size(); ++b)
            if (image.bands[b].hasDirectoryEntry && !image.bands[b].CrcOk())
                return which + ": band " + std::to_string(b + 1) + " (PixelRecord at offset " +
                       std::to_string(image.bands[b].offset) + ") is damaged: its CRC-32 differs from the band directory";
    }
    return std::nullopt;
}

}  // namespace cli
