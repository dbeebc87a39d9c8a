// The words of --help that are not an option's own line.  The manual page
// tools/tiffimport.1 says the same at more length; a test checks that both
// name the same commands and options.
#include "tools/cli/program/commands.h"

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
           "the TIFFIMPORT_MODULE environment variable names, else\n"
           TIFFIMPORT_MODULE_FILE_NAME " beside this program, in ../lib or in ../lib/tiffimport.\n"
           "\n"
           "Exit status: 0 when everything asked for was done, 1 when a file failed\n"
           "(an import, a damaged document), 2 for a wrong command line, 128 + the\n"
           "signal's number when interrupted (130 for Ctrl-C).";
}

std::string ImportSummary() { return "import TIFF files into a document, or each into its own"; }
std::string ListSummary() { return "list the records and images of a document"; }
std::string RenderSummary() { return "write one image of a document as PNG"; }
std::string InfoSummary() { return "list the pages of TIFF files and what importing each would do"; }
std::string RepairSummary() { return "copy what a damaged document still holds into a new one"; }

std::string ImportDescription() {
    return "Imports TIFF files, in order, into the document DOC (-o DOC), or each\n"
           "into a new document of its own in DIR (--out-dir DIR).  The first\n"
           "successful import creates DOC; the rest are appended to it.  A failed\n"
           "import leaves DOC exactly as it was before that import.  One process at\n"
           "a time writes a document; interrupted, the import keeps the images done\n"
           "and undoes the one under way.";
}

std::string ImportFooter() {
    return "With --out-dir, SOURCE becomes DIR/<name>.vdoc, <name> being its file\n"
           "name without the extension (<name>-2.vdoc, ... where two sources share one).\n"
           "With --keep-folders the source's own folders are kept under DIR instead,\n"
           "so that a name depends on nothing but its source.\n"
           "\n"
           "Without --pages only page 1 of a multi-page file is imported; --pages all\n"
           "or --pages 1,3-5 imports those pages as successive images, in that order.\n"
           "\n"
           "A page the filter refuses for its compression or layout (LZW, JPEG, tiles,\n"
           "16 bits, BigTIFF, ...) is converted through libtiff and imported, where\n"
           "this program was built with libtiff; -v names each such page and why, and\n"
           "a page libtiff decodes only with a warning is imported with a line naming\n"
           "the warning (--strict refuses it).  --no-convert leaves the filter's verdict.";
}

std::string InfoDescription() {
    return "Lists every page of each TIFF file (size, bits, samples, photometric\n"
           "interpretation, compression, fill order, strips or tiles) and what\n"
           "importing it would do, as the filter decides on a scratch document:\n"
           "imports as it is, imports through libtiff (and why), or refused.";
}

std::string ListDescription() {
    return "Lists the records of DOC (offset, name, length) and, per image, its\n"
           "size, format fields, colours and bands with their CRC-32 check.\n"
           "Damage is shown at the top, in the image where it is found, and on\n"
           "standard error; the exit status is then 1.";
}

std::string RenderDescription() {
    return "Writes image N of DOC as a PNG file, after checking every band of it.\n"
           "An existing OUT.png is replaced only with --force.";
}

std::string RepairDescription() {
    return "Copies the longest run of consecutive complete images of the damaged\n"
           "document DOC into the new document FIXED (-o FIXED), and says what it\n"
           "dropped.  DOC is not changed; FIXED must not exist yet.";
}

}  // namespace cli
