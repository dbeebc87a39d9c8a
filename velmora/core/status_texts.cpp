// The host's texts for its own statuses.
#include "velmora/velmora.h"

// Looks the status up in one switch over constants and hands back a string literal, so the result
// needs no buffer, lock or release and stays valid for the life of the program.
extern "C" const char* VelmoraStatusText(Status status) {
    // Only bits 0 to 14 take part, so 0x8101 and 0x0101 both give "file not found".
    switch (status & 0x7FFF) {
    case VelmoraFileNotFound: return "file not found";
    case VelmoraAccessDenied: return "access denied";
    case VelmoraEndOfFile: return "unexpected end of file (the file is shorter than it says)";
    case VelmoraReadError: return "read error";
    case VelmoraWriteError: return "write error (is the disk full?)";
    case VelmoraSeekError: return "seek error";
    case VelmoraBadFileHandle: return "bad or closed file handle";
    case VelmoraTooManyFiles: return "too many open files";
    case VelmoraFileExists: return "file already exists";
    case VelmoraPathTooLong: return "path too long";
    case VelmoraFileTooLarge: return "file would pass 4 GiB";
    case VelmoraBadArgument: return "bad argument";
    case VelmoraOutOfMemory: return "out of memory";
    case VelmoraBadMemHandle: return "bad or freed memory handle";
    case VelmoraBlockLocked: return "memory block freed while locked";
    case VelmoraBlockNotLocked: return "memory block unlocked more often than locked";
    case VelmoraRecordMismatch: return "record does not match its layout";
    case VelmoraUnknownLayout: return "unknown record layout";
    case VelmoraCannotConvert: return "the converter cannot convert this pixel layout";
    case VelmoraSourceTooShort: return "the image data is shorter than the image needs";
    case VelmoraOutputTooLarge: return "the document would pass 4 GiB";
    // Seen for a fault armed with status 0; one armed with another status gets that status's text.
    case VelmoraInjectedFault: return "injected fault (test)";
    // Also reached by 0, which has no case, so test for success before asking for a text.
    default: return "unknown host status";
    }
}
