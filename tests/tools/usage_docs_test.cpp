// The program's --help, its manual page and the README's usage section
// name the same commands and options: the help is made from the parser
// itself, so a manual page or README that lags behind fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "tests/support/crafted_pages.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiff_builder.h"
#include "tests/tools/run_program.h"

namespace {

using namespace testsupport;
using Names = std::set<std::string>;

std::string Text(const std::string& path) {
    const auto bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// "-o", "--out-dir", ... as written in text.
Names OptionsIn(const std::string& text) {
    static const std::regex option(R"((^|[\s\[|(,=`])(--?[A-Za-z0-9][A-Za-z0-9-]*))");
    Names names;
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) names.insert((*it)[2]);
    return names;
}

// The manual page with its roff escapes for "-" and for fonts undone.
std::string ManualPage() {
    std::string page = std::regex_replace(Text(TIFFIMPORT_SOURCE_DIR "/tools/tiffimport.1"), std::regex(R"(\\-)"), "-");
    return std::regex_replace(page, std::regex(R"(\\f[BIR])"), "");
}

// Of example command lines, the parts that tiffimport reads: in each stage
// of a pipeline, what follows the word tiffimport (find's and xargs' own
// options are theirs).
std::string TiffimportWords(const std::string& examples) {
    std::string words;
    const std::regex stage(R"([^|\n]+)");
    for (std::sregex_iterator it(examples.begin(), examples.end(), stage), end; it != end; ++it) {
        const std::string part = it->str();
        const size_t at = part.find("tiffimport ");
        if (at != std::string::npos) words += part.substr(at) + "\n";
    }
    return words;
}

// The options the manual page names: anywhere in its text, and in its
// examples those given to tiffimport.
Names ManualOptions() {
    const std::string page = ManualPage();
    const size_t examples = page.find(".SH EXAMPLES");
    Names names = OptionsIn(page.substr(0, examples));
    if (examples != std::string::npos) names.merge(OptionsIn(TiffimportWords(page.substr(examples))));
    return names;
}

// The README's "Using tiffimport" section, up to the next heading.
std::string ReadmeUsage() {
    const std::string readme = Text(TIFFIMPORT_SOURCE_DIR "/README.md");
    const size_t start = readme.find("## Using tiffimport");
    if (start == std::string::npos) return {};
    return readme.substr(start, readme.find("\n## ", start + 1) - start);
}

// A bundle of short options ("-fo") or one with its value attached ("-j4",
// "-oDOC"), as the manual page shows the spellings.
bool IsSpellingOf(const std::string& name, const Names& options) {
    return name.size() > 2 && name[1] != '-' && options.count(name.substr(0, 2)) != 0;
}

class UsageDocs : public ::testing::Test {
protected:
    std::string Help(const std::vector<std::string>& args) {
        const ProgramRun run = RunProgram(std::filesystem::absolute(TIFFIMPORT_BUILT_TOOL).string(), args, dir_.Path());
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out;
    }
    // The commands listed under "Commands:" of the program's help.
    Names Commands() {
        const std::string help = Help({"--help"});
        Names names;
        const std::regex line(R"(\n  ([a-z]+)  )");
        const std::string list = help.substr(help.find("Commands:"));
        for (std::sregex_iterator it(list.begin(), list.end(), line), end; it != end; ++it) names.insert((*it)[1]);
        return names;
    }
    // The options in the option lists of the program's help and of each
    // command's ("  -o,--output DOC  the document ...").
    Names HelpOptions() {
        Names names = ListedOptions(Help({"--help"}));
        for (const auto& command : Commands()) names.merge(ListedOptions(Help({command, "--help"})));
        return names;
    }
    static Names ListedOptions(const std::string& help) {
        std::string lists;
        const std::regex line(R"(\n  (-[^ ]+))");
        for (std::sregex_iterator it(help.begin(), help.end(), line), end; it != end; ++it) {
            // Appended in two steps: g++ 12 -O3 warns falsely (-Wrestrict) on " " + string.
            lists += ' ';
            lists += std::regex_replace((*it)[1].str(), std::regex(","), " ");
        }
        return OptionsIn(lists);
    }
    TempDir dir_;
};

TEST_F(UsageDocs, TheManualPageNamesEveryCommandAndOption) {
    const std::string page = ManualPage();
    const Names commands = Commands();
    ASSERT_FALSE(commands.empty());
    for (const auto& command : commands)
        EXPECT_TRUE(page.find("tiffimport " + command) != std::string::npos) << command << " is not in the manual page";
    const Names help = HelpOptions();
    const Names manual = ManualOptions();
    // find's option, which the text of -0 names.
    const Names others = {"-print0"};
    for (const auto& name : help) EXPECT_TRUE(manual.count(name)) << name << " is in --help, not in the manual page";
    for (const auto& name : manual)
        EXPECT_TRUE(help.count(name) || others.count(name) || IsSpellingOf(name, help))
            << name << " is in the manual page, not in --help";
}

TEST_F(UsageDocs, TheReadmeUsesOnlyOptionsThatExist) {
    const std::string usage = ReadmeUsage();
    ASSERT_FALSE(usage.empty()) << "README.md has no '## Using tiffimport' section";
    const Names help = HelpOptions();
    for (const auto& name : OptionsIn(TiffimportWords(usage)))
        EXPECT_TRUE(help.count(name) || IsSpellingOf(name, help)) << name << " is in the README, not in --help";
}

// The README's example of a refusal is what the program prints for one.
TEST_F(UsageDocs, TheReadmesRefusalIsThePrograms) {
    PageSpec lzw;
    lzw.compression = 5;  // LZW, which the filter leaves to libtiff
    WriteFile(dir_.File("fax.tif"), BuildPage(lzw));
    const ProgramRun run = RunProgram(std::filesystem::absolute(TIFFIMPORT_BUILT_TOOL).string(),
                                      {"import", "--no-convert", "-o", "out.vdoc", "fax.tif"}, dir_.Path());
    ASSERT_EQ(run.status, 1) << run.err;
    const std::string refusal = run.err.substr(0, run.err.find('\n'));
    if (!TIFFIMPORT_TOOL_CONVERTS) GTEST_SKIP() << "the README shows the refusal of a build that converts";
    EXPECT_NE(ReadmeUsage().find("\n" + refusal + "\n"), std::string::npos) << refusal;
}

}  // namespace
