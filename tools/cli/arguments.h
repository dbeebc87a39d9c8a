// Small helpers for the commands' option parsing: "--name value",
// "--name=value" and "-o value" forms, and "--" to end the options.
#ifndef TOOLS_CLI_ARGUMENTS_H
#define TOOLS_CLI_ARGUMENTS_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

class Arguments {
public:
    explicit Arguments(std::vector<std::string> args) : args_(std::move(args)) {}

    [[nodiscard]] bool Done() const { return next_ >= args_.size(); }
    [[nodiscard]] const std::string& Peek() const { return args_[next_]; }
    // True once "--" has been passed: everything after it is an operand.
    [[nodiscard]] bool OptionsEnded() const { return optionsEnded_; }

    // Consumes "--" and reports whether it did.
    bool TakeEndOfOptions();
    // Consumes the current argument if it is one of the names.
    bool TakeFlag(std::initializer_list<std::string_view> names);
    // Consumes an option with a value; *missing is set when the value is absent.
    std::optional<std::string> TakeValue(std::initializer_list<std::string_view> names, bool* missing);
    // Consumes the current argument as an operand.
    std::string TakeOperand() { return args_[next_++]; }
    // Whether the current argument looks like an option.
    [[nodiscard]] bool AtOption() const;

private:
    std::vector<std::string> args_;
    size_t next_ = 0;
    bool optionsEnded_ = false;
};

// A whole decimal number in [low, high].
[[nodiscard]] std::optional<unsigned long> ParseNumber(const std::string& text, unsigned long low, unsigned long high);

}  // namespace cli

#endif
