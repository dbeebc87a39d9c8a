// tiffimport: imports TIFF files into documents through the filter module,
// and lists and renders documents.
#include "tools/cli/program/arguments.h"

int main(int argc, char** argv) { return cli::RunCommandLine(argc, argv); }
