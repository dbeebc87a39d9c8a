// A document that the filter writes as any other and that keeps none of its
// bytes (velmora's discarding output): info judges pages into it, so that
// what the filter does with a page is its verdict without the cost of
// writing and removing the page's pixels.  The output goes when this ends.
#ifndef TOOLS_CLI_DISCARDING_DOCUMENT_H
#define TOOLS_CLI_DISCARDING_DOCUMENT_H

#include <optional>
#include <string>

namespace cli {

class DiscardingDocument {
public:
    // None, with *error the whole message, when velmora gave no output.
    [[nodiscard]] static std::optional<DiscardingDocument> Add(std::string* error);

    DiscardingDocument(DiscardingDocument&& other) noexcept : name_(std::move(other.name_)) { other.name_.clear(); }
    DiscardingDocument& operator=(DiscardingDocument&&) = delete;
    DiscardingDocument(const DiscardingDocument&) = delete;
    DiscardingDocument& operator=(const DiscardingDocument&) = delete;
    ~DiscardingDocument();

    // What the filter is given as its output's name.
    [[nodiscard]] const std::string& Name() const { return name_; }

private:
    explicit DiscardingDocument(std::string name) : name_(std::move(name)) {}
    std::string name_;
};

}  // namespace cli

#endif
