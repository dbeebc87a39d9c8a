// What a command is to the program: a row of the table in
// program/command_table.cpp.  A command declares its options on its own
// CLI11 command, reading them into an object it owns, and runs on that
// object once the whole command line has been read.
#ifndef TOOLS_CLI_COMMAND_H
#define TOOLS_CLI_COMMAND_H

#include <memory>
#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace cli {

// A command's parsed options; each command's own derive from it.
struct CommandOptions {
    virtual ~CommandOptions() = default;
    // What is wrong with options that each parsed on its own, if anything.
    [[nodiscard]] virtual std::optional<std::string> Check() const { return std::nullopt; }
    // The file the command writes binary data to ("-": standard output,
    // refused when that is a terminal); empty when it writes none.
    [[nodiscard]] virtual std::string BinaryOutput() const { return {}; }
    // Whether standard output carries the command's data (a document, a
    // PNG, JSON lines), so that progress and notices keep off it.
    [[nodiscard]] virtual bool StandardOutputIsData() const { return BinaryOutput() == "-"; }
};

struct Command {
    const char* name;     // as typed: tiffimport NAME
    const char* summary;  // its line in the program's --help
    // Declares the command's options (and its description) on `command`.
    std::unique_ptr<CommandOptions> (*options)(CLI::App& command);
    // Runs the command; returns its exit status.
    int (*run)(const CommandOptions& options);
};

// The two functions of a row, made from a command's Options type, the
// function declaring them and the function running on them.
template <typename Options, void (*Declare)(CLI::App&, Options&)>
std::unique_ptr<CommandOptions> OptionsOn(CLI::App& command) {
    auto options = std::make_unique<Options>();
    Declare(command, *options);
    return options;
}
template <typename Options, int (*Run)(const Options&)>
int RunOn(const CommandOptions& options) {
    return Run(static_cast<const Options&>(options));
}

}  // namespace cli

#endif
