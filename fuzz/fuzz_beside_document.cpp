// What a command finds beside a document it opens: DOC.journal and
// DOC.lock as anyone who can write the folder may leave them.  The first
// byte chooses what stands at each name (nothing, a regular file, a FIFO,
// a link to a file, a folder); the journal is the rest of the input as it
// is, or, to reach the checks behind its CRC, a well-formed line naming
// this very document with a size (and, optionally, the right tail CRC)
// taken from the input.  Then the reader's and the writer's paths run as
// the commands run them, with no waiting.  Nothing may hang, and the
// document must be as it was or cut back to the end of one of its images.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "import/import_tiff.h"
#include "tools/cli/documents/document_lock.h"
#include "tools/cli/documents/rollback_journal.h"
#include "tools/document/crc32.h"
#include "tools/document/document_reader.h"

namespace {

namespace fs = std::filesystem;

using fuzzsupport::Require;

// A document of three images and where each ends, made once; rewritten in
// place before each run, so that its file number stays the same.
struct Original {
    std::string path;
    std::vector<uint8_t> bytes;
    std::vector<uint64_t> imageEnds;
};

const Original& TheDocument() {
    static const Original original = [] {
        Original o;
        o.path = fuzzsupport::WorkDir() + "/doc.vdoc";
        const std::string sample = fuzzsupport::WorkDir() + "/sample.tif";
        const auto tiff = fuzzsupport::SampleTiff();
        fuzzsupport::WriteInput(sample, tiff.data(), tiff.size());
        for (int k = 0; k < 3; ++k) {
            Require(ImportTIFF(o.path.c_str(), k == 0 ? ImportFlagNewFile : 0, nullptr, 0, sample.c_str()) == 0,
                    "the sample does not import");
            o.imageEnds.push_back(fs::file_size(o.path));
        }
        fs::remove(sample);
        o.bytes = fuzzsupport::ReadBytes(o.path);
        return o;
    }();
    return original;
}

void Restore(const Original& o) {
    const int fd = ::open(o.path.c_str(), O_WRONLY);
    Require(fd >= 0, "the document cannot be opened");
    Require(::pwrite(fd, o.bytes.data(), o.bytes.size(), 0) == static_cast<ssize_t>(o.bytes.size()) &&
                ::ftruncate(fd, static_cast<off_t>(o.bytes.size())) == 0,
            "the document cannot be restored");
    ::close(fd);
}

enum class Kind { Nothing, Regular, Fifo, Link, Folder };

// What a link at path points to.
std::string TargetOf(const std::string& path) { return path + "-target"; }

void Plant(const std::string& path, Kind kind, const std::string& content) {
    const std::string target = TargetOf(path);
    switch (kind) {
    case Kind::Nothing: return;
    case Kind::Regular:
        fuzzsupport::WriteInput(path, reinterpret_cast<const uint8_t*>(content.data()), content.size());
        return;
    case Kind::Fifo: Require(::mkfifo(path.c_str(), 0600) == 0, "no FIFO"); return;
    case Kind::Link:
        fuzzsupport::WriteInput(target, reinterpret_cast<const uint8_t*>(content.data()), content.size());
        fs::create_symlink(target, path);
        return;
    case Kind::Folder: fs::create_directory(path); return;
    }
}

std::string WellFormedJournal(const Original& o, const uint8_t* data, size_t size, bool rightTail) {
    uint64_t at = 0;
    std::memcpy(&at, data, std::min<size_t>(size, sizeof at));
    struct stat st {};
    Require(::stat(o.path.c_str(), &st) == 0, "the document is gone");
    cli::JournalEntry entry;
    entry.size = at % (o.bytes.size() + 2);
    entry.device = st.st_dev;
    entry.file = st.st_ino;
    const uint64_t window = std::min<uint64_t>(entry.size, 64 * 1024);
    entry.tail = rightTail && entry.size <= o.bytes.size()
                     ? document::Crc32(std::span(o.bytes.data() + entry.size - window, window))
                     : static_cast<uint32_t>(at >> 32);
    return cli::JournalLine(entry);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const Original& o = TheDocument();
    Restore(o);
    const std::string journal = cli::JournalOf(o.path);
    const std::string lock = cli::LockFileOf(o.path);
    const auto journalKind = static_cast<Kind>(data[0] % 5);
    const auto lockKind = static_cast<Kind>((data[0] / 5) % 5);
    const unsigned form = data[0] / 25 % 3;  // the input as it is; well formed; well formed, right tail
    const std::string content = form == 0 ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1)
                                          : WellFormedJournal(o, data + 1, size - 1, form == 2);
    Plant(journal, journalKind, content);
    Plant(lock, lockKind, "");

    (void)cli::JudgeLeftoverJournal(o.path);
    if (auto reading = cli::OpenForReading(o.path, 0)) {
        Require(fuzzsupport::ReadBytes(o.path) == o.bytes, "a reader changed the document");
    }
    std::string error;
    if (auto writing = cli::LockForWriting(o.path, 0, &error))
        (void)cli::RollBackLeftoverJournalLocked(o.path, *writing);

    const std::vector<uint8_t> now = fuzzsupport::ReadBytes(o.path);
    if (now != o.bytes) {
        bool atAnEnd = false;
        for (const uint64_t end : o.imageEnds) atAnEnd = atAnEnd || now.size() == end;
        Require(atAnEnd && std::equal(now.begin(), now.end(), o.bytes.begin()),
                "the document was cut anywhere but at the end of an image");
    }
    if (journalKind == Kind::Link)
        Require(fuzzsupport::ReadBytes(TargetOf(journal)) == std::vector<uint8_t>(content.begin(), content.end()),
                "the journal was written through a link");
    if (lockKind == Kind::Link)
        Require(fuzzsupport::ReadBytes(TargetOf(lock)).empty(), "the lock file was written through a link");
    // Whatever the commands left beside the document goes; the document stays.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fuzzsupport::WorkDir()))
        if (entry.path() != o.path) fs::remove_all(entry.path(), ec);
    return 0;
}
