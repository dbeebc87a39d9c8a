// tiffimport: imports TIFF files into documents through the filter module,
// and lists and renders documents.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/cli/commands.h"
#include "tools/cli/exit_status.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (args.empty()) return cli::UsageError("no command given; use import, info, list or render");
    const std::string command = args.front();
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(cli::HelpText(), stdout);
        return cli::ExitSuccess;
    }
    if (command == "--version") {
        std::printf("tiffimport %s\n", TIFFIMPORT_VERSION);
        return cli::ExitSuccess;
    }
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") {
            std::fputs(cli::HelpText(), stdout);
            return cli::ExitSuccess;
        }
    }
    if (command == "import") return cli::RunImport(std::move(args));
    if (command == "list") return cli::RunList(std::move(args));
    if (command == "render") return cli::RunRender(std::move(args));
    if (command == "info") return cli::RunInfo(std::move(args));
    return cli::UsageError("unknown command '" + command + "'; use import, info, list or render");
}
