// A private folder for files the program makes and throws away, removed
// with everything in it when the ScratchFolder ends (a TemporaryFile).
#ifndef TOOLS_CLI_SCRATCH_FOLDER_H
#define TOOLS_CLI_SCRATCH_FOLDER_H

#include <optional>
#include <string>

#include "tools/cli/platform/temporary_files.h"

namespace cli {

class ScratchFolder {
public:
    // A new folder in the user's temporary folder, which only the user may
    // enter; none, with *error set, when it cannot be made.
    [[nodiscard]] static std::optional<ScratchFolder> Create(std::string* error);

    [[nodiscard]] std::string File(const std::string& name) const { return folder_.Path() + "/" + name; }

private:
    explicit ScratchFolder(TemporaryFile folder) : folder_(std::move(folder)) {}
    TemporaryFile folder_;
};

}  // namespace cli

#endif
