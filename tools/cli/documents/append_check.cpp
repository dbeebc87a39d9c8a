#include "tools/cli/documents/append_check.h"

#include <new>

#include "tools/cli/documents/sound_end.h"
#include "tools/document/byte_source.h"
#include "tools/document/document_check.h"

namespace cli {

AppendCheck CheckBeforeAppend(const std::string& path) {
    try {
        std::string error;
        auto source = document::FileSource::Open(path, &error);
        if (!source) return {"cannot open " + path + ": " + error};
        // Anything the recorded end does not prove, the whole check finds
        // and names (with the image's number in the document).
        if (const auto lastImage = RecordedLastImage(path, *source)) {
            const document::CheckedImages tail = document::CheckDocumentFrom(*source, *lastImage);
            if (!tail.damage) return {std::nullopt, tail.lastImage};
        }
        const document::CheckedImages whole = document::CheckDocumentFrom(*source, document::DocumentStart);
        if (whole.damage) return {whole.damage->message};
        return {std::nullopt, whole.lastImage};
    } catch (const std::bad_alloc&) { return {"not enough memory to check " + path}; }
}

}  // namespace cli
