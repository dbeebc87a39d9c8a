#include "tools/cli/page_conversion.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <iterator>
#include <mutex>

#include "tools/convert/tiff_convert.h"

namespace cli {
namespace {

// A BigTIFF header: byte-order mark, then 43 in that order (the filter
// reads only classic TIFF, version 42).
bool IsBigTiff(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    unsigned char header[4] = {};
    const bool read = std::fread(header, 1, sizeof header, file) == sizeof header;
    std::fclose(file);
    if (!read) return false;
    if (header[0] == 'I' && header[1] == 'I') return header[2] == 43 && header[3] == 0;
    if (header[0] == 'M' && header[1] == 'M') return header[2] == 0 && header[3] == 43;
    return false;
}

// A refusal libtiff may cure, or any failure on a BigTIFF (the filter reads
// classic TIFF only).
bool ConversionMayCure(Status status, const std::string& source) {
    for (const Status refusal : RefusalsConversionMayCure)
        if ((status & ~HostStatusShownBit) == refusal) return true;
    return IsBigTiff(source);
}

bool LibtiffConverts(const std::string& source, uint32_t page) {
    int need = TIFF_CONVERT_NOT_NEEDED;
    return TiffPageNeedsConversion(source.c_str(), page, &need, nullptr, 0) == TIFF_CONVERT_OK &&
           need == TIFF_CONVERT_NEEDED;
}

// Interrupts that end the program.  Each handler removes the converted
// pages, then puts back what was there before and raises the signal again,
// so that a handler installed earlier (or the default, ending the program)
// still has its say.
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[std::size(EndingSignals)];

extern "C" void RemoveConvertedPagesAndGoOn(int signal) {
    const int savedErrno = errno;
    TiffConvertRemoveAllTemporaries();
    for (size_t i = 0; i < std::size(EndingSignals); ++i) {
        if (EndingSignals[i] == signal) (void)sigaction(signal, &previous[i], nullptr);
    }
    (void)raise(signal);
    errno = savedErrno;
}

// Once per process, before the first converted page exists.
void RemoveConvertedPagesOnInterrupt() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        for (size_t i = 0; i < std::size(EndingSignals); ++i) {
            // A signal the program was told to ignore (nohup) stays ignored.
            if (sigaction(EndingSignals[i], nullptr, &previous[i]) != 0 || previous[i].sa_handler == SIG_IGN) continue;
            struct sigaction action {};
            action.sa_handler = RemoveConvertedPagesAndGoOn;
            sigemptyset(&action.sa_mask);
            (void)sigaction(EndingSignals[i], &action, nullptr);
        }
    });
}

}  // namespace

bool ConversionAvailable() { return true; }

Status ImportPage(const std::string& source, uint32_t page, bool convert, ImportContext& context,
                  const std::function<Status(const std::string& path)>& importPath, std::string* note) {
    const Status status = importPath(source);
    if (status == 0 || !ConversionMayCure(status, source)) return status;
    if (!convert) {
        if (LibtiffConverts(source, page)) *note = "; --convert imports it through libtiff";
        return status;
    }
    RemoveConvertedPagesOnInterrupt();
    char message[1024];
    TiffConvertedPage converted;
    if (converted.Convert(source.c_str(), page, message, sizeof message) != TIFF_CONVERT_OK) {
        *note = "; --convert could not convert it: " + std::string(message);
        return status;
    }
    // The refusal is replaced by what the filter makes of the converted page.
    context.shownMessage.clear();
    return importPath(converted.Path());
}

void RemoveConvertedPagesNow() noexcept { TiffConvertRemoveAllTemporaries(); }

}  // namespace cli
