// What a user types or a script writes, read as the program reads it; the
// first byte chooses which, the rest is the text:
//   0, 1  a file list, one name a line or NUL-ended (--files-from, -0)
//   2     a --pages selection, then the pages it picks of a file
//   3     a journal line (DOC.journal)
//   other the command line, NUL-separated words, parsed and checked by the
//         program's own parser, with commands that only count their runs
// Every input ends in a result or a refusal that keeps to its stated
// limits; a broken rule aborts, naming it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tools/cli/program/arguments.h"
#include "tools/cli/program/command_table.h"
#include "tools/cli/batch/file_list.h"
#include "tools/cli/pages/page_selection.h"
#include "tools/cli/documents/rollback_journal.h"

namespace {

using fuzzsupport::Require;

void FileList(std::string_view text, cli::ListSeparator separator) {
    std::string error;
    const auto names = cli::SplitFileList(text, separator, "list", &error);
    if (!names) {
        Require(!error.empty(), "a refused list says nothing");
        return;
    }
    Require(names->size() <= cli::MaxListNames, "more names than a list may hold");
    for (const std::string& name : *names) {
        Require(!name.empty() && name.size() <= cli::MaxListedNameBytes, "a name of the wrong length");
        Require(name.find(separator == cli::ListSeparator::Nul ? '\0' : '\n') == std::string::npos,
                "a name holds its separator");
        if (separator == cli::ListSeparator::Newline)
            Require(name.find('\0') == std::string::npos, "a line's name holds a NUL byte");
    }
}

void Pages(std::string_view text) {
    const uint32_t count = text.empty() ? 0 : static_cast<uint8_t>(text[0]) * 7u;
    const auto selection = cli::ParsePageSelection(std::string(text.substr(text.empty() ? 0 : 1)));
    if (!selection) return;
    uint64_t named = 0;
    bool open = false;
    for (const auto& [first, last] : selection->ranges) {
        open = open || last == cli::MaxPageNumber;
        Require(first >= 1 && first <= last && last <= cli::MaxPageNumber, "a range out of order or bounds");
        named += last - first + 1;
    }
    Require(named <= cli::MaxPageNumber, "a selection names more pages than it may");
    std::vector<uint32_t> missing;
    const auto pages = cli::SelectedPages(*selection, count, &missing);
    for (const uint32_t page : pages) Require(page >= 1 && page <= count, "a selected page the file lacks");
    for (const uint32_t page : missing) Require(page > count, "a page called missing that the file has");
    if (!selection->all && !open) Require(pages.size() + missing.size() == named, "pages lost or added");
}

void Journal(std::string_view text) {
    const auto entry = cli::ParseJournalLine(std::string(text));
    if (!entry) return;
    // What reads back must be written back the same.
    const auto again = cli::ParseJournalLine(cli::JournalLine(*entry));
    Require(again && again->size == entry->size && again->device == entry->device && again->file == entry->file &&
                again->tail == entry->tail && again->version == entry->version,
            "a journal line does not survive being written again");
}

int runs = 0;
int Counted(const cli::CommandOptions&) {
    ++runs;
    return 0;
}

// The program's table, each row's run replaced by a count.
const std::vector<cli::Command>& CountingCommands() {
    static const std::vector<cli::Command> rows = [] {
        std::vector<cli::Command> made(cli::Commands().begin(), cli::Commands().end());
        for (cli::Command& row : made) row.run = Counted;
        return made;
    }();
    return rows;
}

void CommandLine(std::string_view text) {
    static const bool quiet = [] { return std::freopen("/dev/null", "w", stdout) != nullptr; }();
    (void)quiet;
    std::vector<std::string> words = {"tiffimport"};
    for (size_t at = 0; at <= text.size() && words.size() < 64;) {
        const size_t end = std::min(text.find('\0', at), text.size());
        words.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    runs = 0;
    const int status = cli::RunCommandLine(static_cast<int>(argv.size()), argv.data(), CountingCommands());
    Require(status == 0 || status == 1 || status == 2, "an exit status the program does not give");
    Require(runs <= 1, "more than one command ran");
    if (runs == 1) Require(status == 0, "a command ran and its status was lost");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0]) {
    case 0: FileList(text, cli::ListSeparator::Newline); break;
    case 1: FileList(text, cli::ListSeparator::Nul); break;
    case 2: Pages(text); break;
    case 3: Journal(text); break;
    default: CommandLine(text); break;
    }
    return 0;
}
