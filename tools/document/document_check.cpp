#include "tools/document/document_check.h"

#include <new>

#include "tools/document/byte_source.h"
#include "tools/document/document_reader.h"

namespace document {
namespace {

class FirstFinding final : public DocumentVisitor {
public:
    bool Found(const Finding&) override { return false; }
};

}  // namespace

std::optional<Damage> CheckDocumentFile(const std::string& path) {
    try {
        std::string error;
        auto source = FileSource::Open(path, &error);
        if (!source) return Damage{0, "cannot open " + path + ": " + error};
        FirstFinding stopAtFirst;
        const ReadSummary summary = ReadDocument(*source, stopAtFirst);
        if (!summary.first) return std::nullopt;
        return Damage{summary.first->offset, Described(*summary.first)};
    } catch (const std::bad_alloc&) { return Damage{0, "not enough memory to check " + path}; }
}

}  // namespace document
