// A private temporary folder for one test, removed with everything in it
// when the test ends.  It also becomes TMPDIR while it lives, so that the
// host's temporary files of the test land in it and can be counted (TMP on
// Windows, where the host asks GetTempPath).
#ifndef TESTS_SUPPORT_TEMP_DIR_H
#define TESTS_SUPPORT_TEMP_DIR_H

#include <string>
#include <vector>

namespace testsupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::string& Path() const { return path_; }
    [[nodiscard]] std::string File(const std::string& name) const { return path_ + "/" + name; }
    // Names in the folder that begin with prefix.
    [[nodiscard]] std::vector<std::string> Entries(const std::string& prefix = "") const;

private:
    std::string path_;
    std::string savedTmpdir_;
    bool hadTmpdir_ = false;
};

}  // namespace testsupport

#endif
