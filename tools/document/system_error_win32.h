// The system's own text for a Win32 error code, without its closing ".\r\n",
// so that a message can go on after it.  The document reader and the program
// both name system failures this way.
#ifndef TOOLS_DOCUMENT_SYSTEM_ERROR_WIN32_H
#define TOOLS_DOCUMENT_SYSTEM_ERROR_WIN32_H

#include <string>

namespace document {

// error is a DWORD from GetLastError().
[[nodiscard]] std::string SystemErrorText(unsigned long error);

}  // namespace document

#endif
