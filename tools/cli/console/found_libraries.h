// The libraries the program loads only when a command needs them (libpng
// to render, the converter and its libtiff for --convert): whether each is
// found, with its version, for --version --verbose and -v.
#ifndef TOOLS_CLI_FOUND_LIBRARIES_H
#define TOOLS_CLI_FOUND_LIBRARIES_H

#include <string>

namespace cli {

// "libpng: 1.6.39 (libpng16.so.16)", or why it is not there.
[[nodiscard]] std::string DescribeLibpng();
// "converter: libtiffconvert.so.1 1.0.0 (libtiff 4.5.0)", or why not.
[[nodiscard]] std::string DescribeConverter();

}  // namespace cli

#endif
