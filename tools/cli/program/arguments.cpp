#include "tools/cli/program/arguments.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/cli/program/command_table.h"
#include "tools/cli/console/found_libraries.h"
#include "tools/cli/console/exit_status.h"
#include "tools/cli/program/help_text.h"
#include "tools/cli/console/status_display.h"
#include "tools/cli/platform/platform.h"
#include "tools/cli/platform/standard_streams.h"
#include "tools/cli/platform/temporary_files.h"

namespace cli {
namespace {

struct Run {
    std::span<const Command> table;
    void (*beforeRun)();
};

struct GlobalOptions {
    bool quiet = false;
    bool verbose = false;
    bool progress = false;
};

void AddGlobalOptions(CLI::App& app, GlobalOptions& g) {
    app.set_help_flag("-h,--help", "show this text, or a command's own with COMMAND --help");
    app.set_version_flag("-V,--version", std::string("tiffimport ") + TIFFIMPORT_VERSION, "show the program's version");
    app.add_flag("-q,--quiet", g.quiet, "say nothing but errors");
    app.add_flag("-v,--verbose", g.verbose, "also say what each file became");
    app.add_flag("--progress", g.progress, "show progress even when standard error is not a terminal");
}

// CLI11's help in the program's words: the one-line summary of a command in
// the program's list of commands, its longer description in its own help.
class HelpFormatter : public CLI::Formatter {
public:
    HelpFormatter() {
        label("SUBCOMMAND", "COMMAND");
        label("SUBCOMMANDS", "COMMANDS");
        label("OPTIONS", "OPTION...");
        label("Subcommands", "Commands");
        label("Positionals", "Arguments");
        column_width(26);
    }
    std::string make_subcommand(const CLI::App* command) const override {
        std::ostringstream out;
        const auto summary = summaries_.find(command->get_name());
        CLI::detail::format_help(out, command->get_name(),
                                 summary != summaries_.end() ? summary->second : command->get_description(),
                                 column_width_);
        return out.str();
    }
    std::map<std::string, std::string> summaries_;
};

// Only a command the command line names can be entered, so only its help
// flag is made: CLI11 spends about 22,000 instructions on a flag.
CLI::App* AddCommand(CLI::App& app, const Command& row, bool named) {
    CLI::App* command = app.add_subcommand(row.name, row.summary);
    std::static_pointer_cast<HelpFormatter>(app.get_formatter())->summaries_[row.name] = row.summary;
    if (named) command->set_help_flag("-h,--help", "show this text");
    command->group("Commands");
    command->footer("");
    // The program's own options (-q, -v, ...) may come after the command's name.
    command->fallthrough();
    return command;
}

// "help" and "help COMMAND" as the familiar spellings of --help.
std::vector<std::string> Arguments(int argc, const char* const* argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (!args.empty() && args.front() == "help") {
        args.erase(args.begin());
        args.resize(std::min<size_t>(args.size(), 1));
        args.push_back("--help");
    }
    return args;
}

std::string CommandNames(const CLI::App& app) {
    std::string names;
    for (const CLI::App* command : app.get_subcommands({})) {
        if (!names.empty()) names += ", ";
        names += command->get_name();
    }
    return names;
}

bool IsCommand(const CLI::App& app, const std::string& name) {
    for (const CLI::App* command : app.get_subcommands({}))
        if (command->get_name() == name) return true;
    return false;
}

int UnknownCommand(const CLI::App& app, const std::string& name) {
    return UsageError("unknown command '" + name + "'; use " + CommandNames(app));
}

// The words CLI11 did not expect, from its message "...: a b".
std::vector<std::string> UnexpectedWords(const CLI::ParseError& error) {
    const std::string message = error.what();
    std::istringstream words(message.substr(message.find(": ") + 2));
    std::vector<std::string> found;
    for (std::string word; words >> word;) found.push_back(word);
    return found;
}

// A word the command line holds where none was expected, blamed on the
// command it follows (or on the program, before any command's name).
int UnexpectedWord(const CLI::ParseError& error, const std::vector<std::string>& args, const std::string& command) {
    const std::vector<std::string> unexpected = UnexpectedWords(error);
    const auto commandAt = std::find(args.begin(), args.end(), command);
    for (auto at = args.begin(); at != args.end(); ++at) {
        if (std::find(unexpected.begin(), unexpected.end(), *at) == unexpected.end()) continue;
        const std::string blamed = command.empty() || at < commandAt ? std::string() : command;
        const std::string who = blamed.empty() ? std::string() : blamed + ": ";
        if (at->size() < 2 || (*at)[0] != '-') return UsageError(who + "unexpected argument '" + *at + "'", blamed);
        const std::string option = at->substr(0, at->find('='));
        PrintError(who + "unknown option " + option + " (see tiffimport " + (blamed.empty() ? "" : blamed + " ") +
                   "--help)");
        return ExitUsage;
    }
    return UsageError((command.empty() ? "" : command + ": ") + "unexpected " + error.what(), command);
}

// A parse error in the program's words: which command, what was wrong.
int ParseFailure(const CLI::App& app, const CLI::ParseError& error, const std::vector<std::string>& args) {
    const bool extras = dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr;
    if (app.get_subcommands().empty() && extras) {
        for (const std::string& arg : args)
            if (arg.empty() || arg[0] != '-') return UnknownCommand(app, arg);
    }
    std::string command;
    for (const CLI::App* selected : app.get_subcommands()) command = selected->get_name();
    if (extras) return UnexpectedWord(error, args, command);
    std::string message = error.what();
    // CLI11 begins its sentences with a capital; ours follow a colon.
    if (message.size() > 1 && std::isupper(static_cast<unsigned char>(message[0])) &&
        std::islower(static_cast<unsigned char>(message[1])))
        message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
    return UsageError(command.empty() ? message : command + ": " + message, command);
}

// A document or PNG for standard output is refused when that is a
// terminal; says so.
bool BinaryOutputRefused(const std::string& command, const std::string& output) {
    if (!IsStandardStream(output)) return false;
    const auto refusal = RefuseBinaryToTerminal();
    if (refusal) PrintError(command + ": " + *refusal);
    return refusal.has_value();
}

// What the command line chose: its command's row and the options read.
struct Chosen {
    const Command* row = nullptr;
    CLI::App* command = nullptr;
    std::unique_ptr<CommandOptions> options;
};

// The long names ("output", ...) that an option given at `at` may have:
// the program's own, and after the command's name the command's too.
std::vector<std::string> LongNames(const CLI::App& app, const Chosen* chosen) {
    std::vector<std::string> names;
    const CLI::App* const scopes[] = {&app, chosen != nullptr ? chosen->command : nullptr};
    for (const CLI::App* scope : scopes) {
        if (scope == nullptr) continue;
        for (const CLI::Option* option : scope->get_options())
            for (const std::string& name : option->get_lnames()) names.push_back(name);
    }
    return names;
}

// Long options shortened as getopt_long takes them: "--app" for
// "--append" where no other long option begins so.  An ambiguous one is
// refused, naming what it could be.
std::optional<int> ExpandAbbreviations(std::vector<std::string>& args, const CLI::App& app,
                                       const std::vector<Chosen>& commands) {
    const Chosen* chosen = nullptr;
    for (std::string& arg : args) {
        if (arg == "--") break;
        if (chosen == nullptr)
            for (const Chosen& command : commands)
                if (command.options != nullptr && arg == command.row->name) chosen = &command;
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) continue;
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const std::vector<std::string> known = LongNames(app, chosen);
        if (std::find(known.begin(), known.end(), name) != known.end()) continue;
        std::vector<std::string> matches;
        for (const std::string& each : known)
            if (each.compare(0, name.size(), name) == 0) matches.push_back(each);
        if (matches.size() == 1) {
            arg = "--" + matches.front() + (equals == std::string::npos ? "" : arg.substr(equals));
        } else if (matches.size() > 1) {
            const std::string command = chosen != nullptr ? chosen->row->name : "";
            std::string all;
            for (const std::string& match : matches) all += (all.empty() ? "--" : ", --") + match;
            return UsageError((command.empty() ? "" : command + ": ") + "--" + name + " is ambiguous: " + all, command);
        }
    }
    return std::nullopt;
}

// Checks the chosen command's options and sets the output up for it.
int Prepare(const Chosen& chosen, OutputSettings settings) {
    const std::string name = chosen.row->name;
    if (auto error = chosen.options->Check()) return UsageError(name + ": " + *error, name);
    if (BinaryOutputRefused(name, chosen.options->BinaryOutput())) return ExitFailure;
    settings.stdoutIsData = chosen.options->StandardOutputIsData();
    SetOutputSettings(settings);
    return ExitSuccess;
}

// Reads the command line and runs its command from `table`, which *running
// names once it starts; `beforeRun` (if any) goes just before.
int ParseAndRun(int argc, const char* const* argv, const Run& how, std::string* running) {
    CLI::App app(ProgramDescription(), "tiffimport");
    app.formatter(std::make_shared<HelpFormatter>());
    app.footer(ProgramFooter());
    // A command made copies the program's help flag as it is then; the
    // commands come first, without one, and the program's options after.
    app.set_help_flag();

    std::vector<std::string> args = Arguments(argc, argv);
    // CLI11 enters a command only where the command line holds its exact
    // name, so a command's options are made only then: making every
    // command's was most of what the program did before its command ran.
    std::vector<Chosen> commands;
    for (const Command& row : how.table) {
        const bool named = std::find(args.begin(), args.end(), row.name) != args.end();
        Chosen made{&row, AddCommand(app, row, named), nullptr};
        if (named) made.options = row.options(*made.command);
        commands.push_back(std::move(made));
    }
    GlobalOptions global;
    AddGlobalOptions(app, global);

    if (const auto refused = ExpandAbbreviations(args, app, commands)) return *refused;

    // "help NAME" of a command that does not exist.
    if (args.size() == 2 && args[1] == "--help" && args[0][0] != '-' && !IsCommand(app, args[0]))
        return UnknownCommand(app, args[0]);
    try {
        app.parse(std::vector<std::string>(args.rbegin(), args.rend()));  // CLI11 takes them last first
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return ExitSuccess;
    } catch (const CLI::CallForAllHelp&) {
        std::fputs(app.help("", CLI::AppFormatMode::All).c_str(), stdout);
        return ExitSuccess;
    } catch (const CLI::CallForVersion& version) {
        std::printf("%s\n", version.what());
        // With --verbose, what the program would load when a command needs it.
        if (std::find(args.begin(), args.end(), "-v") != args.end() ||
            std::find(args.begin(), args.end(), "--verbose") != args.end())
            std::printf("%s\n%s\n", DescribeLibpng().c_str(), DescribeConverter().c_str());
        return ExitSuccess;
    } catch (const CLI::ParseError& error) { return ParseFailure(app, error, args); }
    if (global.quiet && global.verbose) return UsageError("--quiet and --verbose contradict each other");
    OutputSettings settings;
    settings.verbosity = global.quiet ? Verbosity::Quiet : global.verbose ? Verbosity::Verbose : Verbosity::Normal;
    settings.progressAsked = global.progress;
    if (settings.verbosity == Verbosity::Verbose)
        std::fprintf(stderr, "tiffimport: %s; %s\n", DescribeLibpng().c_str(), DescribeConverter().c_str());

    for (const Chosen& chosen : commands) {
        if (!chosen.command->parsed() || chosen.options == nullptr) continue;
        if (const int refused = Prepare(chosen, settings); refused != ExitSuccess) return refused;
        *running = chosen.row->name;
        if (how.beforeRun != nullptr) how.beforeRun();
        return chosen.row->run(*chosen.options);
    }
    return UsageError("no command given; use " + CommandNames(app));
}

// What killed commands left in the temporary folder goes before a command
// of the program itself adds to it.
void CleanUpAbandoned() { (void)RemoveAbandonedTemporaries(); }

// A command that wrote to standard output has done its work only once what
// it wrote is there: a full disk or a closed pipe fails it, whatever it
// wrote (a listing, --version, a report).
int AfterStandardOutput(int status, const std::string& running) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if ((flushed && std::ferror(stdout) == 0) || status != ExitSuccess) return status;
    const std::string why = !flushed && errno != 0 ? std::string(": ") + std::strerror(errno) : std::string();
    PrintError((running.empty() ? std::string() : running + ": ") + "cannot write standard output" + why);
    return ExitFailure;
}

int RunGuarded(int argc, const char* const* argv, const Run& how) {
    std::string running;
    // Memory running out anywhere ends the command with a message and
    // status 1, as any failure does, never with an abort.
    try {
        return AfterStandardOutput(ParseAndRun(argc, argv, how, &running), running);
    } catch (const std::bad_alloc&) {
        PrintError(running.empty() ? "out of memory while reading the command line"
                                   : running +
                                         ": out of memory; the command stopped (free some memory, or give it "
                                         "fewer or smaller files at once)");
        return ExitFailure;
    }
}

}  // namespace

int RunCommandLine(int argc, const char* const* argv) {
    // From the start, so that no signal finds a command without its
    // handler: every command stops at its next safe point, and its
    // temporary files go as it returns.
    platform::CatchInterruptions();
    const int status = RunGuarded(argc, argv, Run{Commands(), CleanUpAbandoned});
    (void)RemoveEveryTemporary();
    return status;
}

int RunCommandLine(int argc, const char* const* argv, std::span<const Command> table) {
    return RunGuarded(argc, argv, Run{table, nullptr});
}

}  // namespace cli
