/*
 * Walks the arguments with one cursor, next_, which a Take method moves only past what it matched,
 * so a caller can try several on the same argument. Once "--" is taken, optionsEnded_ makes them
 * all decline and AtOption false.
 */
#include "tools/cli/arguments.h"

#include <cerrno>
#include <cstdlib>

namespace cli {

bool Arguments::TakeEndOfOptions() {
    if (optionsEnded_ || Done() || Peek() != "--") return false;
    optionsEnded_ = true;
    ++next_;
    return true;
}

bool Arguments::TakeFlag(std::initializer_list<std::string_view> names) {
    if (optionsEnded_ || Done()) return false;
    for (std::string_view name : names) {
        if (Peek() == name) {
            ++next_;
            return true;
        }
    }
    return false;
}

std::optional<std::string> Arguments::TakeValue(std::initializer_list<std::string_view> names, bool* missing) {
    *missing = false;
    if (optionsEnded_ || Done()) return std::nullopt;
    const std::string& arg = Peek();
    for (std::string_view name : names) {
        if (arg == name) {
            ++next_;
            if (Done()) {
                *missing = true;
                return std::nullopt;
            }
            // The next argument is the value whatever it looks like, even "--" or "-x".
            return args_[next_++];
        }
        // Long options also take "--name=value".
        if (name.starts_with("--") && arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
            arg[name.size()] == '=') {
            ++next_;
            // "--name=" gives an empty value, not a missing one.
            return arg.substr(name.size() + 1);
        }
    }
    return std::nullopt;
}

bool Arguments::AtOption() const {
    // A lone "-" is no option, but "--" counts as one until TakeEndOfOptions takes it.
    return !optionsEnded_ && !Done() && Peek().size() > 1 && Peek()[0] == '-';
}

std::optional<unsigned long> ParseNumber(const std::string& text, unsigned long low, unsigned long high) {
    // strtoul would accept leading blanks and signs, and wrap "-1" to a huge value.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    // strtoul reports overflow through errno but never clears it.
    errno = 0;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    if (errno != 0 || value < low || value > high) return std::nullopt;
    return value;
}

}  // namespace cli
