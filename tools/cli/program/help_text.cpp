// The words of --help that are not an option's own line.  The manual page
// tools/tiffimport.1 says the same at more length; a test checks that both
// name the same commands and options.
#include "tools/cli/program/help_text.h"

namespace cli {

std::string ProgramDescription() {
    return "Imports TIFF images into document files through the TIFF import filter\n"
           "module, and shows and renders what a document holds.\n"
           "'tiffimport COMMAND --help' shows the options of one command.";
}

std::string ProgramFooter() {
    return "A file named - is standard input (or, after -o, standard output).\n"
           "\n"
           "The filter module is the one given with --module PATH, else the one\n"
           "the TIFFIMPORT_MODULE environment variable names, else\n" TIFFIMPORT_MODULE_FILE_NAME
           " beside this program, in ../lib or in ../lib/tiffimport.\n"
           "\n"
           "Exit status: 0 when everything asked for was done, 1 when a file failed\n"
           "(an import, a damaged document), 2 for a wrong command line, 128 + the\n"
           "signal's number when interrupted (130 for Ctrl-C).";
}

}  // namespace cli
