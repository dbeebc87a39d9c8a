#include "tools/cli/scratch_folder.h"

#include <random>

namespace cli {
namespace {

namespace fs = std::filesystem;

// A few tries at an unpredictable name; another program holding all of
// them means something is wrong with the temporary folder.
constexpr int NameTries = 16;

}  // namespace

std::optional<ScratchFolder> ScratchFolder::Create(std::string* error) {
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec) {
        *error = "cannot find the temporary folder: " + ec.message() + "; set TMPDIR to one";
        return std::nullopt;
    }
    std::random_device random;
    for (int i = 0; i < NameTries; ++i) {
        const fs::path path = temp / ("tiffimport-" + std::to_string(random()) + std::to_string(random()));
        // create_directory reports false for a name already taken.
        if (fs::create_directory(path, ec)) {
            fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace, ec);
            return ScratchFolder(path);
        }
        if (ec) break;
    }
    *error = "cannot make a private folder in " + temp.string() + (ec ? ": " + ec.message() : std::string()) +
             "; set TMPDIR to a folder you may write to";
    return std::nullopt;
}

ScratchFolder::ScratchFolder(ScratchFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

ScratchFolder::~ScratchFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
}

}  // namespace cli
