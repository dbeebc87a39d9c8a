#include "tools/cli/platform/temporary_files.h"

#include <filesystem>
#include <map>
#include <mutex>

#include "tools/cli/platform/file_operations.h"
#include "tools/cli/platform/platform.h"

namespace cli {
namespace {

using platform::EntryKind;

constexpr size_t TempLetters = 12;
// The private files beside an output have six letters, as they always had:
// the next writer of a document removes those it finds (rollback_journal).
constexpr size_t SiblingLetters = 6;
// Velmora and the converter hold their files only once they have them open:
// a file this recent may still be on its way there.
constexpr unsigned ForeignIdleSeconds = 60;

constexpr const char* Alphanumeric = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Velmora's temporary names also use '-' and '_'.
constexpr const char* VelmoraAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The running command's temporary files, by the id their guard holds.  Worker
// threads of a batch make and drop them at once.
struct Registry {
    std::mutex lock;
    std::map<uint64_t, std::pair<std::string, EntryKind>> entries;
    uint64_t nextId = 1;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

uint64_t Register(const std::string& path, EntryKind kind) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    const uint64_t id = r.nextId++;
    r.entries.emplace(id, std::make_pair(path, kind));
    return id;
}

void Unregister(uint64_t id) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    r.entries.erase(id);
}

void RemoveEntry(const std::string& path, EntryKind kind) {
    if (kind == EntryKind::Folder) {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    } else {
        (void)RemoveIfPresent(path);
    }
}

}  // namespace

std::string DescribedTempFolder() {
    const platform::TempFolder folder = platform::HostTempFolder();
    return folder.variable.empty() ? folder.path : folder.path + " (" + folder.variable + ")";
}

std::string TempFolderHint(const char* what) {
    const platform::TempFolder folder = platform::HostTempFolder();
    return "; set " + (folder.variable.empty() ? std::string("TMPDIR") : folder.variable) + " to a folder " + what;
}

TemporaryFile::TemporaryFile(platform::OwnedEntry entry, EntryKind kind)
    : path_(std::move(entry.path)), kind_(kind), handle_(entry.handle), id_(Register(path_, kind)) {}

std::optional<TemporaryFile> TemporaryFile::InTempFolder(const std::string& purpose, EntryKind kind,
                                                         std::string* error) {
    std::string reason;
    auto entry = platform::CreateOwned(platform::HostTempFolder().path, "tiffimport-" + purpose + "-", TempLetters,
                                       kind, 0600, &reason);
    if (!entry) {
        *error = std::string(kind == EntryKind::Folder ? "cannot make a private folder in "
                                                       : "cannot create a temporary file in ") +
                 DescribedTempFolder() + ": " + reason + TempFolderHint("you can write to");
        return std::nullopt;
    }
    return TemporaryFile(std::move(*entry), kind);
}

std::optional<TemporaryFile> TemporaryFile::Beside(const std::string& output, std::string* error) {
    const std::filesystem::path target(output);
    // Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) about
    // "." + string.
    std::string prefix(1, '.');
    prefix += target.filename().string();
    prefix += ".tiffimport-";
    std::string reason;
    auto entry =
        platform::CreateOwned(FolderOf(output), prefix, SiblingLetters, EntryKind::File, NewFileMode(), &reason);
    if (!entry) {
        *error = "cannot create " + output + ": " + reason;
        return std::nullopt;
    }
    // Named as the folder was given, as the old CreateSiblingTemp did.
    if (target.parent_path().empty()) entry->path = std::filesystem::path(entry->path).filename().string();
    return TemporaryFile(std::move(*entry), EntryKind::File);
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : path_(std::move(other.path_)),
      kind_(other.kind_),
      handle_(std::exchange(other.handle_, -1)),
      id_(std::exchange(other.id_, 0)) {
    other.path_.clear();
}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
    if (this != &other) {
        Drop();
        path_ = std::exchange(other.path_, {});
        kind_ = other.kind_;
        handle_ = std::exchange(other.handle_, -1);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

TemporaryFile::~TemporaryFile() { Drop(); }

void TemporaryFile::Drop() {
    if (id_ != 0) {
        // A name that no longer leads to what we made (replaced meanwhile)
        // is someone else's.
        if (handle_ < 0 || platform::StillOwned(path_, handle_)) RemoveEntry(path_, kind_);
        Unregister(id_);
    }
    platform::ReleaseOwned(std::exchange(handle_, -1));
    id_ = 0;
    path_.clear();
}

void TemporaryFile::Keep() {
    if (id_ != 0) Unregister(id_);
    id_ = 0;
    platform::ReleaseOwned(std::exchange(handle_, -1));
}

std::vector<std::string> RemoveEveryTemporary() {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    std::vector<std::string> removed;
    for (const auto& [id, entry] : r.entries) {
        RemoveEntry(entry.first, entry.second);
        removed.push_back(entry.first);
    }
    r.entries.clear();
    return removed;
}

const std::vector<LeftoverPattern>& TempFolderLeftovers() {
    static const std::vector<LeftoverPattern> patterns = {
        {"tiffimport-spool-", TempLetters, "", Alphanumeric, EntryKind::File, 0},
        {"tiffimport-scratch-", TempLetters, "", Alphanumeric, EntryKind::Folder, 0},
        // mkstemps' six letters (tools/convert/temp_files.cpp).
        {"tiffconvert-", 6, ".tif", Alphanumeric, EntryKind::File, ForeignIdleSeconds},
        // The converter's rows of a turned page: unlinked as soon as made,
        // so one with a name is a killed converter's.
        {"tiffconvert-rows-", 6, "", Alphanumeric, EntryKind::File, ForeignIdleSeconds},
        // HostFileCreateTemp's twelve (velmora/core/temp_file.cpp), with the
        // prefix the filter gives.
        {"~tiff", 12, "", VelmoraAlphabet, EntryKind::File, ForeignIdleSeconds},
    };
    return patterns;
}

// Views, not copies: every command tests each name of the temporary folder
// that starts with a pattern's first letter, and four strings made per name
// and pattern took 0.5 million instructions for a /tmp of 176 such names.
bool Matches(const LeftoverPattern& p, std::string_view name) {
    const std::string_view prefix = p.prefix, suffix = p.suffix;
    if (name.size() != prefix.size() + p.letters + suffix.size()) return false;
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
    return name.substr(prefix.size(), p.letters).find_first_not_of(p.alphabet) == std::string_view::npos;
}

std::vector<std::string> RemoveAbandonedTemporaries() {
    const std::string folder = platform::HostTempFolder().path;
    std::vector<std::string> removed;
    // One pass over the folder; most names fail at their first letters.
    const auto isLeftover = [](const char* name) {
        if (name[0] != 't' && name[0] != '~') return false;
        for (const LeftoverPattern& p : TempFolderLeftovers())
            if (Matches(p, name)) return true;
        return false;
    };
    for (const std::string& name : platform::NamesWhere(folder, isLeftover))
        for (const LeftoverPattern& p : TempFolderLeftovers())
            if (Matches(p, name) && platform::RemoveIfAbandoned(folder, name, p.kind, p.idleSeconds))
                removed.push_back(name);
    return removed;
}

std::vector<std::string> RemoveAbandonedBeside(const std::string& output) {
    const std::string name = std::filesystem::path(output).filename().string();
    const std::string folder = FolderOf(output);
    std::string prefix(1, '.');
    prefix += name;
    prefix += ".tiffimport-";
    const LeftoverPattern sibling{prefix.c_str(), SiblingLetters, "", Alphanumeric, EntryKind::File, 0};
    std::vector<std::string> removed;
    for (const std::string& entry : platform::NamesStartingWith(folder, prefix))
        if (Matches(sibling, entry) && platform::RemoveIfAbandoned(folder, entry, EntryKind::File, 0))
            removed.push_back(entry);
    return removed;
}

}  // namespace cli
