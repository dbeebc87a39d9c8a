// A private folder for files the program makes and throws away, removed
// with everything in it when the ScratchFolder ends.
#ifndef TOOLS_CLI_SCRATCH_FOLDER_H
#define TOOLS_CLI_SCRATCH_FOLDER_H

#include <filesystem>
#include <optional>
#include <string>

namespace cli {

class ScratchFolder {
public:
    // A new folder in the user's temporary folder, which only the user may
    // enter; none, with *error set, when it cannot be made.
    [[nodiscard]] static std::optional<ScratchFolder> Create(std::string* error);
    ScratchFolder(ScratchFolder&& other) noexcept;
    ScratchFolder& operator=(ScratchFolder&&) = delete;
    ScratchFolder(const ScratchFolder&) = delete;
    ~ScratchFolder();

    [[nodiscard]] std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    explicit ScratchFolder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

}  // namespace cli

#endif
