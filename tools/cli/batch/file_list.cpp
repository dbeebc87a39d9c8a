/*
 * Turns a list of file names into separate strings, refusing the whole list at the first fault.
 * ReadFileList reads the list under the byte limit and passes the bytes to SplitFileList, which
 * walks them once and copies out the names. Both return nothing and set *error on refusal, while a
 * list of blank lines gives an empty vector.
 */
#include "tools/cli/batch/file_list.h"

#include "tools/cli/platform/input_check.h"
#include "tools/cli/platform/standard_streams.h"

namespace cli {
namespace {

constexpr const char* SplitHint = "; split it into several imports";

std::string ListName(const std::string& listName) { return "the file list " + listName; }

std::string Where(const std::string& listName, bool lines, size_t number) {
    return ListName(listName) + (lines ? ": line " : ": name ") + std::to_string(number);
}

}  // namespace

std::optional<std::vector<std::string>> SplitFileList(std::string_view text, ListSeparator separator,
                                                      const std::string& listName, std::string* error) {
    if (text.size() > MaxListBytes) {
        *error = ListName(listName) + " holds more than 16 MiB, the most a list may" + SplitHint;
        return std::nullopt;
    }
    const bool lines = separator == ListSeparator::Newline;
    const char end = lines ? '\n' : '\0';
    std::vector<std::string> names;
    for (size_t number = 1; !text.empty(); ++number) {
        const size_t cut = text.find(end);
        std::string_view name = text.substr(0, cut);
        // One CR at most is dropped, before the length check, so it does not count there. In a
        // NUL-separated list a CR stays part of the name.
        if (lines && !name.empty() && name.back() == '\r') name.remove_suffix(1);
        if (lines && name.find('\0') != std::string_view::npos) {
            *error = Where(listName, lines, number) +
                     " holds a NUL byte, which no file name has; give -0 if its names end in NUL bytes";
            return std::nullopt;
        }
        if (name.size() > MaxListedNameBytes) {
            *error = Where(listName, lines, number) + " is " + std::to_string(name.size()) +
                     " bytes long, longer than any file name can be (PATH_MAX, 4096 bytes with its end)";
            return std::nullopt;
        }
        if (!name.empty()) {
            // Tested before adding, so exactly MaxListNames names pass and the next non-empty one
            // is refused.
            if (names.size() == MaxListNames) {
                *error = ListName(listName) + " names more than " + std::to_string(MaxListNames) +
                         " files, the most a list may" + SplitHint;
                return std::nullopt;
            }
            names.emplace_back(name);
        }
        // The last name may lack its separator. Without this break cut + 1 would wrap to 0, and
        // the same name would be read again.
        if (cut == std::string_view::npos) break;
        text.remove_prefix(cut + 1);
    }
    return names;
}

std::optional<std::vector<std::string>> ReadFileList(const std::string& list, ListSeparator separator,
                                                     std::string* error) {
    if (auto refusal = RefuseInputFile(list, "the file list " + list)) {
        *error = *refusal;
        return std::nullopt;
    }
    std::string why;
    auto bytes = ReadWhole(list, MaxListBytes, &why);
    if (!bytes) {
        *error = "cannot read the file list: " + why;
        return std::nullopt;
    }
    // The view borrows from bytes, which outlives the call; the names returned are copies.
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    return SplitFileList(text, separator, InputName(list), error);
}

}  // namespace cli
