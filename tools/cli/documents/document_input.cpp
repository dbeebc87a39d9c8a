/*
 * Opens a document for reading: the name is checked first, standard input is copied to a file, and
 * then the path is opened.
 */
#include "tools/cli/documents/document_input.h"

#include "tools/cli/platform/input_check.h"

namespace cli {

std::optional<document::FileSource> OpenDocument(const std::string& name, std::optional<SpoolFile>* spool,
                                                 std::string* error, std::optional<uint64_t> readUpTo) {
    if (auto refusal = RefuseInputFile(name)) {
        *error = *refusal;
        return std::nullopt;
    }
    std::string path = name;
    if (IsStandardStream(name)) {
        auto spooled = ReadableSource(name, spool, error);
        if (!spooled) return std::nullopt;
        path = *spooled;
    }
    std::string why;
    auto source = document::FileSource::Open(path, &why);
    // A failed open falls through to the return with no source; the limit is set only on an open
    // one.
    if (!source)
        *error = "cannot read " + InputName(name) + ": " + why;
    else if (readUpTo)
        source->LimitTo(*readUpTo);
    return source;
}

}  // namespace cli
