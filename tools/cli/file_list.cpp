/*
 * Reads a list of names whole, from a file or standard input, and cuts it at newlines or NUL
 * bytes.
 */
#include "tools/cli/file_list.h"

#include "tools/cli/standard_streams.h"

namespace cli {

std::vector<std::string> SplitFileList(std::string_view text, ListSeparator separator) {
    const char end = separator == ListSeparator::Nul ? '\0' : '\n';
    std::vector<std::string> names;
    while (!text.empty()) {
        // "a\n\nb" gives "a" and "b": the blank line is dropped, and the last name needs no
        // separator, since a cut of npos takes the rest.
        const size_t cut = text.find(end);
        const std::string_view name = text.substr(0, cut);
        if (!name.empty()) names.emplace_back(name);
        if (cut == std::string_view::npos) break;
        text.remove_prefix(cut + 1);
    }
    return names;
}

std::optional<std::vector<std::string>> ReadFileList(const std::string& list, ListSeparator separator,
                                                     std::string* error) {
    auto bytes = ReadWhole(list, error);
    if (!bytes) return std::nullopt;
    // Only a view of bytes; SplitFileList copies each name out before bytes goes.
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    return SplitFileList(text, separator);
}

}  // namespace cli
