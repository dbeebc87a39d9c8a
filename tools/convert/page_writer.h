// The converted page: a classic TIFF that the filter imports, written by
// libtiff as one uncompressed strip, so that its pixel data is one block
// from the first strip's offset on.
#ifndef TOOLS_CONVERT_PAGE_WRITER_H
#define TOOLS_CONVERT_PAGE_WRITER_H

#include <tiffio.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/convert/page_layout.h"

namespace tiffconvert {

// Colour map of a palette page, red then green then blue, 16 bits each.
struct ColourMap {
    std::vector<uint16_t> red, green, blue;
};

// Resolution fields carried over from the source, where it has them.
struct Resolution {
    bool present = false;
    float x = 0, y = 0;
    uint16_t unit = RESUNIT_INCH;
};

// A TIFF file that libtiff writes into memory: bytes had with malloc, so
// that the C interface hands them out and TiffConvertFreePage frees them.
class MemoryTiff {
public:
    explicit MemoryTiff(size_t expected);
    MemoryTiff(const MemoryTiff&) = delete;
    MemoryTiff& operator=(const MemoryTiff&) = delete;
    ~MemoryTiff() { std::free(bytes_); }

    // libtiff's client procedures (TIFFClientOpen) over this file.
    static tmsize_t Read(thandle_t handle, void* buffer, tmsize_t size);
    static tmsize_t Write(thandle_t handle, void* buffer, tmsize_t size);
    static toff_t Seek(thandle_t handle, toff_t offset, int whence);
    static toff_t Size(thandle_t handle);

    // The bytes, which are the caller's from then on (std::free).
    [[nodiscard]] uint8_t* Release(size_t* size);

private:
    uint8_t* bytes_ = nullptr;
    size_t capacity_ = 0;
    size_t size_ = 0;
    uint64_t at_ = 0;
};

class PageWriter {
public:
    PageWriter() = default;
    PageWriter(const PageWriter&) = delete;
    PageWriter& operator=(const PageWriter&) = delete;
    ~PageWriter();

    // Takes over fd (closed on every path).  false with *why on failure.
    [[nodiscard]] bool Open(int fd, const std::string& path, const PagePlan& plan, uint32_t width, uint32_t height,
                            const ColourMap& colours, const Resolution& resolution, std::string* why);
    // The same into file, which must outlive the writer.
    [[nodiscard]] bool OpenInMemory(MemoryTiff& file, const std::string& name, const PagePlan& plan, uint32_t width,
                                    uint32_t height, const ColourMap& colours, const Resolution& resolution,
                                    std::string* why);
    // One row in the rows' form of page_rows.h.
    [[nodiscard]] bool Write(const uint8_t* row, std::string* why);
    // One row already packed as the page stores it (PageRows::NextPacked);
    // the bits past the width are written as 0, as Write writes them.
    [[nodiscard]] bool WritePacked(const uint8_t* packed, std::string* why);
    // Writes the directory and closes the file.
    [[nodiscard]] bool Finish(std::string* why);

private:
    TIFF* tif_ = nullptr;
    PagePlan plan_;
    uint32_t width_ = 0;
    uint32_t row_ = 0;
    bool inMemory_ = false;
    std::vector<uint8_t> packed_;
    std::string error_;

    [[nodiscard]] bool WriteRow(std::string* why);
    // Options that keep libtiff's messages for the failure's text.
    [[nodiscard]] TIFFOpenOptions* MessageOptions();
    // Sets the opened tif_ up for the converted page.
    [[nodiscard]] bool Describe(const std::string& path, const PagePlan& plan, uint32_t width, uint32_t height,
                                const ColourMap& colours, const Resolution& resolution, std::string* why);
};

}  // namespace tiffconvert

#endif
