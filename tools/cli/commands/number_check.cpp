/*
 * Builds CLI11 validators that accept a text only if the whole of it is a number within an
 * inclusive range. A validator returns an empty string for a good value and otherwise the message
 * to show.
 */
#include "tools/cli/commands/number_check.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <system_error>

namespace cli {
namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

template <typename Number>
std::string OutOfRange(const std::string& text, Number min, Number max) {
    std::ostringstream out;
    out << Quoted(text) << " is not between " << min << " and " << max;
    return out.str();
}

}  // namespace

CLI::Validator WholeNumberIn(uint64_t min, uint64_t max) {
    return CLI::Validator(
        [min, max](std::string& text) -> std::string {
            uint64_t value = 0;
            const char* end = text.data() + text.size();
            const auto [stop, error] = std::from_chars(text.data(), end, value);
            if (text.empty() || error == std::errc::invalid_argument || stop != end)
                return Quoted(text) + " is not a number";
            // from_chars moves stop past all digits even on overflow, so 99999999999999999999 gets
            // here and is called out of range.
            if (error == std::errc::result_out_of_range || value < min || value > max)
                return OutOfRange(text, min, max);
            return {};
        },
        "", "");
}

CLI::Validator NumberIn(double min, double max) {
    return CLI::Validator(
        [min, max](std::string& text) -> std::string {
            char* stop = nullptr;
            const double value = std::strtod(text.c_str(), &stop);
            // strtod leaves stop at the end of an empty text too, hence the first test. NaN must
            // be refused here: it would pass both comparisons below.
            if (text.empty() || stop != text.c_str() + text.size() || !std::isfinite(value))
                return Quoted(text) + " is not a number";
            if (value < min || value > max) return OutOfRange(text, min, max);
            return {};
        },
        "", "");
}

}  // namespace cli
