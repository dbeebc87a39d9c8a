// Temporary files: where they land, who may read them, how they are named,
// and what happens when the caller's path buffer is too small.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/velmora/disk_files.h"
#include "velmora/velmora.h"

namespace {

using velmoratest::Bytes;
using velmoratest::Pattern;

// Creates files through HostFileCreateTemp and examines them both through the library and on the
// disk. The fixture's directory stands in for TMPDIR, so its listing shows whether a refused call
// left anything behind. The path capacity is given without the terminator, which is why 256-byte
// arrays go with 255. TearDown expects no open handles, even after refused calls.
class TempFile : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(VelmoraOpenFileCount(), 0u); }

    // Creates a temporary file with prefix, closes it and returns its path.
    std::string CreateAndClose(const char* prefix) {
        char path[256] = "garbage";
        HostFile file = 0;
        EXPECT_EQ(HostFileCreateTemp(0, prefix, 0, path, 255, &file), 0);
        // Closing does not delete: the path returned still names a file on the disk.
        EXPECT_EQ(HostFileClose(file), 0);
        return path;
    }

    testsupport::TempDir dir;  // also TMPDIR while the test runs
};

TEST_F(TempFile, IsAPrivateEmptyFileInTmpdirNamedByThePrefix) {
    char path[256];
    HostFile file = 0;
    ASSERT_EQ(HostFileCreateTemp(0, "~tiff", 0, path, 255, &file), 0);
    const std::string name = path;
    EXPECT_EQ(name.rfind(dir.Path() + "/~tiff", 0), 0u) << name;
    EXPECT_GT(name.size(), (dir.Path() + "/~tiff").size()) << "no unique part in the name";

    struct stat info {};
    // lstat does not follow links, so a symbolic link at this path would fail the regular-file
    // check.
    ASSERT_EQ(::lstat(path, &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 0);

    // Written, then read after a seek to 0, as the decoder uses it.
    const Bytes data = Pattern(70000);
    ASSERT_EQ(HostFileWrite(file, data.data(), static_cast<uint32_t>(data.size())), 0);
    ASSERT_EQ(HostFileSeek(file, 0), 0);
    Bytes back(data.size());
    ASSERT_EQ(HostFileRead(file, back.data(), static_cast<uint32_t>(back.size())), 0);
    EXPECT_EQ(back, data);
    EXPECT_EQ(HostFileClose(file), 0);
    EXPECT_EQ(HostFileDelete(path), 0);
    EXPECT_TRUE(dir.Entries().empty());
}

TEST_F(TempFile, NamesDoNotRepeat) {
    std::set<std::string> names;
    // The files stay on the disk, so each new name must also avoid those already there.
    for (int i = 0; i < 50; ++i) names.insert(CreateAndClose("~tiff"));
    EXPECT_EQ(names.size(), 50u);
    EXPECT_EQ(dir.Entries("~tiff").size(), 50u);
}

TEST_F(TempFile, FollowsTmpdirAtEveryCall) {
    const std::string outer = CreateAndClose("a");
    {
        // While inner lives, TMPDIR names its directory. The file must land there although one was
        // already created elsewhere, so the variable cannot be read once and kept.
        testsupport::TempDir inner;
        const std::string path = CreateAndClose("b");
        EXPECT_EQ(path.rfind(inner.Path() + "/b", 0), 0u) << path;
    }
    EXPECT_EQ(outer.rfind(dir.Path() + "/a", 0), 0u) << outer;
}

TEST_F(TempFile, UsesTmpWithoutTmpdir) {
    // Copied into a string because the pointer from getenv need not stay valid after unsetenv. The
    // fixture has set the variable, so it is not null here.
    const std::string saved = std::getenv("TMPDIR");
    ::unsetenv("TMPDIR");
    const std::string path = CreateAndClose("velmora-test-");
    ::setenv("TMPDIR", saved.c_str(), 1);
    EXPECT_EQ(path.rfind("/tmp/velmora-test-", 0), 0u) << path;
    // This file lies outside the fixture's directory, so the test deletes it itself.
    EXPECT_EQ(HostFileDelete(path.c_str()), 0);
}

TEST_F(TempFile, PathThatDoesNotFitCreatesNothing) {
    const std::string fitting = CreateAndClose("~tiff");
    ASSERT_EQ(HostFileDelete(fitting.c_str()), 0);
    // Taken from a real name, on the premise that names with the same prefix and directory are
    // equally long. It counts characters without the terminator.
    const auto exact = static_cast<uint16_t>(fitting.size());

    char path[300];
    std::memset(path, 'x', sizeof path);
    HostFile file = 99;
    // One character too few: the handle becomes 0, the path empty, and no file may remain.
    EXPECT_EQ(HostFileCreateTemp(0, "~tiff", 0, path, exact - 1, &file), VelmoraPathTooLong);
    EXPECT_EQ(file, 0u);
    EXPECT_EQ(path[0], '\0');
    EXPECT_TRUE(dir.Entries().empty());

    std::memset(path, 'x', sizeof path);
    ASSERT_EQ(HostFileCreateTemp(0, "~tiff", 0, path, exact, &file), 0);
    EXPECT_EQ(std::strlen(path), exact);
    // The characters fill indexes 0 to exact - 1 and the terminator sits at exact, so the next
    // byte must be untouched.
    EXPECT_EQ(path[exact + 1], 'x') << "wrote past capacity + 1 bytes";
    EXPECT_EQ(HostFileClose(file), 0);
}

TEST_F(TempFile, RefusesBadArguments) {
    struct Case {
        uint16_t where;
        const char* prefix;
        uint16_t flags;
    };
    // The first two rows spoil where and flags, the others the prefix. A slash or '..' in it could
    // lead out of the temporary directory.
    const Case cases[] = {
        {1, "~tiff", 0}, {0, "~tiff", 1}, {0, nullptr, 0},     {0, "../escape", 0},
        {0, "a/b", 0},   {0, "..", 0},    {0, "sub/~tiff", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix != nullptr ? c.prefix : "(null)");
        char path[256] = "garbage";
        HostFile file = 99;
        EXPECT_EQ(HostFileCreateTemp(c.where, c.prefix, c.flags, path, 255, &file), VelmoraBadArgument);
        EXPECT_EQ(file, 0u);
        EXPECT_EQ(path[0], '\0');
    }
    HostFile file = 0;
    EXPECT_EQ(HostFileCreateTemp(0, "~tiff", 0, nullptr, 255, &file), VelmoraBadArgument);
    EXPECT_TRUE(dir.Entries().empty());
}

}  // namespace
