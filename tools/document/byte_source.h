// Where the document reader gets its bytes: a file opened for reading, or
// bytes in memory (tests, fuzzing).  Reads are positional, so that a reader
// can pass over a document more than once and seek to a band.
#ifndef TOOLS_DOCUMENT_BYTE_SOURCE_H
#define TOOLS_DOCUMENT_BYTE_SOURCE_H

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace document {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The size when the source was opened; a reader never reads past it.
    [[nodiscard]] virtual uint64_t Size() const = 0;
    // Fills out with the bytes at offset (offset + out.size() <= Size()).
    // On failure returns the reason, in words that follow "cannot read ...:".
    [[nodiscard]] virtual std::optional<std::string> ReadAt(uint64_t offset, std::span<uint8_t> out) = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    [[nodiscard]] uint64_t Size() const override { return bytes_.size(); }
    [[nodiscard]] std::optional<std::string> ReadAt(uint64_t offset, std::span<uint8_t> out) override;

private:
    std::span<const uint8_t> bytes_;
};

// A regular file, opened read-only.  Anything else (a folder, a FIFO, a
// device such as /dev/zero, a socket) is refused when opening: a document is
// a file of known size, and reading a pipe or a device could block for ever
// or never end.
class FileSource final : public ByteSource {
public:
    // The opened file, or none with *error saying why (without the name).
    [[nodiscard]] static std::optional<FileSource> Open(const std::string& path, std::string* error);

    FileSource(FileSource&& other) noexcept;
    FileSource& operator=(FileSource&& other) noexcept;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    ~FileSource() override;

    [[nodiscard]] uint64_t Size() const override { return size_; }
    [[nodiscard]] std::optional<std::string> ReadAt(uint64_t offset, std::span<uint8_t> out) override;
    // From now on the file ends at size, if it is longer.
    void LimitTo(uint64_t size) { size_ = std::min(size_, size); }

private:
    FileSource(intptr_t handle, uint64_t size) : handle_(handle), size_(size) {}
    void Close();  // one per system, beside Open

    intptr_t handle_;  // a POSIX descriptor or a Windows HANDLE; -1 when closed
    uint64_t size_;
};

// Sequential reads through a fixed buffer, so that reading a document record
// by record costs one system call per 64 KiB, not one per field.
class BufferedReader {
public:
    explicit BufferedReader(ByteSource& source) : source_(source), buffer_(BufferSize) {}

    [[nodiscard]] uint64_t Size() const { return source_.Size(); }
    // As ByteSource::ReadAt.
    [[nodiscard]] std::optional<std::string> Read(uint64_t offset, std::span<uint8_t> out);

    static constexpr size_t BufferSize = 64 * 1024;

private:
    ByteSource& source_;
    std::vector<uint8_t> buffer_;
    uint64_t bufferStart_ = 0;
    size_t bufferLength_ = 0;
};

}  // namespace document

#endif
