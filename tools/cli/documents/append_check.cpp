#include "tools/cli/documents/append_check.h"

#include "tools/document/document_check.h"

namespace cli {

std::optional<std::string> WhyNotAppendable(const std::string& path) {
    const auto damage = document::CheckDocumentFile(path);
    if (!damage) return std::nullopt;
    return damage->message;
}

}  // namespace cli
