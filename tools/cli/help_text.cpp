/*
 * Holds the usage text as one constant put together at compile time, so fetching it allocates
 * nothing and cannot fail; the file name of the filter module is the one part supplied by a macro.
 */
#include "tools/cli/commands.h"

namespace cli {

// The pointer is to string literals that last as long as the program, so a caller must not free or
// change them. The text ends in its own newline.
const char* HelpText() {
    // The raw literal is closed and reopened around TIFFIMPORT_MODULE_FILE_NAME, which must expand
    // to a string literal, since the compiler joins only adjacent literals. Elsewhere in the text,
    // a closing parenthesis followed at once by a double quote would end the literal early.
    return R"(Usage: tiffimport COMMAND [OPTION...] ARGUMENT...

Imports TIFF images into document files through the TIFF import filter
module, and shows and renders what a document holds.

Commands:
  import [--module PATH] [--append] [--force] -o DOC SOURCE...
      Imports each TIFF file in order into the document DOC.  The first
      successful import creates DOC; the rest are appended to it.
        --append        add to the existing document DOC instead
        --pages all|N,M-K
                        the pages of each multi-page file to import, in
                        that order (default: page 1)
        --force         replace DOC if it exists (only once an image has
                        been imported; until then the old DOC stays)
        --module PATH   the filter module to load (default: the
                        TIFFIMPORT_MODULE environment variable, else
                        )" TIFFIMPORT_MODULE_FILE_NAME R"( beside this program, in ../lib
                        or in ../lib/tiffimport)
      A failed import leaves DOC exactly as it was before that import.

  import [--module PATH] [--force] --out-dir DIR [--jobs N] SOURCE...
      Imports each TIFF file into its own new document DIR/<name>.vdoc,
      on N threads at once (default: one per processor).

  info [--json] [--module PATH] SOURCE...
      Lists every page of each TIFF file (size, bits, samples, photometric
      interpretation, compression, fill order, strips or tiles) and what
      importing it would do, as the filter decides on a scratch document.

  list [--json] DOC
      Lists the records of DOC (offset, name, length) and, per image, its
      size, format fields, colours and bands with their CRC-32 check.

  render [--image N] -o OUT.png DOC
      Writes image N of DOC (default 1) as a PNG file, after checking
      every band of it.

  --help       shows this text
  --version    shows the program's version

Exit status: 0 when everything asked for was done, 1 when a file failed
(an import, a damaged document), 2 for a wrong command line.
)";
}

}  // namespace cli
