/*
 * Serves positional reads from memory or, through a buffer, from another source, and passes
 * ownership of an open file handle between objects. A caller asks BufferedReader, which copies
 * from its buffer or first refills it with one ReadAt on the source beneath. A read returns no
 * value on success and the reason on failure.
 */
#include "tools/document/byte_source.h"

#include <algorithm>
#include <cstring>

namespace document {

std::optional<std::string> MemorySource::ReadAt(uint64_t offset, std::span<uint8_t> out) {
    // Subtracting instead of adding keeps an offset near the 64-bit maximum from wrapping past the
    // test.
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return "read past the end";
    if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
    return std::nullopt;
}

FileSource::FileSource(FileSource&& other) noexcept : handle_(other.handle_), size_(other.size_) { other.handle_ = -1; }

FileSource& FileSource::operator=(FileSource&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        size_ = other.size_;
        other.handle_ = -1;
    }
    return *this;
}

FileSource::~FileSource() { Close(); }

std::optional<std::string> BufferedReader::Read(uint64_t offset, std::span<uint8_t> out) {
    if (out.size() > buffer_.size()) return source_.ReadAt(offset, out);
    const bool inBuffer = offset >= bufferStart_ && offset - bufferStart_ <= bufferLength_ &&
                          out.size() <= bufferLength_ - (offset - bufferStart_);
    if (!inBuffer) {
        if (offset > Size() || out.size() > Size() - offset) return "read past the end";
        const size_t length = static_cast<size_t>(std::min<uint64_t>(buffer_.size(), Size() - offset));
        // Emptied first, so that after a failed ReadAt the old range no longer vouches for
        // overwritten bytes.
        bufferLength_ = 0;
        if (auto error = source_.ReadAt(offset, std::span(buffer_.data(), length))) return error;
        bufferStart_ = offset;
        bufferLength_ = length;
    }
    if (!out.empty()) std::memcpy(out.data(), buffer_.data() + (offset - bufferStart_), out.size());
    return std::nullopt;
}

}  // namespace document
