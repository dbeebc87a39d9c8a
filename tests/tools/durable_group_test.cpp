// The durable group when one of its steps throws (no memory, no thread):
// every document it leaves not durable is said as failed, with its name,
// the cause and what to do, is dropped (its private file and lock) and
// never put in place; what is durable is said as imported; the group goes
// on with the next documents.  Documents here record what is done to them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "tools/cli/batch/durable_group.h"

namespace cli {
namespace {

enum class Step { None, Sync, Place, FolderOnce, FolderAlways, Say };
enum class Thrown { Memory, Thread };

[[noreturn]] void Throw(Thrown thrown) {
    if (thrown == Thrown::Memory) throw std::bad_alloc();
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

// What became of each document, by name.
struct Record {
    std::optional<std::string> failure, folderError;
    int said = 0;
    bool placed = false;
    bool dropped = false;
    bool saidBeforeDropped = false;
};

struct Records {
    std::mutex mutex;
    std::map<std::string, Record> of;
    Record& operator[](const std::string& name) {
        std::lock_guard lock(mutex);
        return of[name];
    }
};

class TestDocument final : public PendingDocument {
public:
    TestDocument(std::string name, Records& records, Step throwsAt, Thrown thrown)
        : name_(std::move(name)), path_("out/." + name_ + ".private"), records_(records), throwsAt_(throwsAt),
          thrown_(thrown) {}
    ~TestDocument() override { records_[name_].dropped = true; }
    const std::string& Shown() const override { return name_; }
    const std::string& Path() const override { return path_; }
    uint64_t Bytes() const override { return 100; }
    std::vector<std::optional<std::string>> SyncTogether(const std::vector<std::string>& files) const override {
        if (throwsAt_ == Step::Sync) Throw(thrown_);
        return std::vector<std::optional<std::string>>(files.size());
    }
    std::optional<std::string> Place() override {
        if (throwsAt_ == Step::Place) Throw(thrown_);
        records_[name_].placed = true;
        return std::nullopt;
    }
    std::optional<std::string> SyncFolder() const override {
        if (throwsAt_ == Step::FolderAlways || (throwsAt_ == Step::FolderOnce && folderThrows_-- > 0)) Throw(thrown_);
        return std::nullopt;
    }
    std::string NotPlaced(const std::string& reason) const override { return "cannot create " + name_ + ": " + reason; }
    void Say(const std::optional<std::string>& failure, const std::optional<std::string>& folderError) override {
        if (throwsAt_ == Step::Say) Throw(thrown_);
        Record& record = records_[name_];
        ++record.said;
        record.failure = failure;
        record.folderError = folderError;
        record.saidBeforeDropped = !record.dropped;
    }

private:
    std::string name_, path_;
    Records& records_;
    Step throwsAt_;
    Thrown thrown_;
    mutable int folderThrows_ = 1;
};

struct Case {
    const char* what;
    Step step;
    Thrown thrown;
    size_t throwing;  // which document of the first group throws there
    bool othersImported;  // the rest of that group is durable and said so
    const char* cause;    // in each failure
};

constexpr size_t GroupSize = 4;

class DurableGroupFault : public testing::TestWithParam<Case> {};

// The first group meets the fault, the second none.
TEST_P(DurableGroupFault, FailsWhatIsNotDurableAndGoesOn) {
    const Case& c = GetParam();
    Records records;
    size_t unsaid = 0;
    {
        DurableGroup group({GroupSize, 0, std::chrono::milliseconds(50)}, 2);
        for (size_t i = 0; i < 2 * GroupSize; ++i) {
            std::unique_ptr<PendingDocument> document = std::make_unique<TestDocument>(
                "d" + std::to_string(i) + ".vdoc", records, i == c.throwing ? c.step : Step::None, c.thrown);
            group.Add(std::move(document));
            EXPECT_EQ(document, nullptr);
        }
        group.Finish();
        unsaid = group.Unsaid();
    }
    for (size_t i = 0; i < 2 * GroupSize; ++i) {
        const std::string name = "d" + std::to_string(i) + ".vdoc";
        SCOPED_TRACE(name);
        const Record& r = records.of.at(name);
        EXPECT_TRUE(r.dropped);  // the lock released, in every case
        const bool faulty = i == c.throwing;
        if (faulty && c.step == Step::Say) {
            EXPECT_EQ(r.said, 0);
            EXPECT_EQ(unsaid, 1u);
            continue;
        }
        EXPECT_EQ(r.said, 1);
        EXPECT_TRUE(r.saidBeforeDropped);
        const bool imported = i >= GroupSize || (faulty ? c.step == Step::FolderOnce : c.othersImported);
        EXPECT_EQ(r.placed, imported || (faulty && c.step == Step::FolderAlways));
        if (imported) {
            EXPECT_EQ(r.failure, std::nullopt);
            EXPECT_EQ(r.folderError, std::nullopt);
            continue;
        }
        ASSERT_TRUE(r.failure.has_value());
        EXPECT_NE(r.failure->find(name), std::string::npos) << *r.failure;
        EXPECT_NE(r.failure->find(c.cause), std::string::npos) << *r.failure;
        EXPECT_NE(r.failure->find("import it again"), std::string::npos) << *r.failure;
    }
    if (c.step != Step::Say) {
        EXPECT_EQ(unsaid, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, DurableGroupFault,
    testing::Values(
        // Nothing of the group is durable: all of it fails.
        Case{"SyncOutOfMemory", Step::Sync, Thrown::Memory, 0, false, "out of memory"},
        Case{"SyncNoThread", Step::Sync, Thrown::Thread, 0, false, "refused a thread"},
        // One name not made: that document fails; the others, placed with
        // their data durable, are durable once their folder is flushed.
        Case{"PlaceOutOfMemory", Step::Place, Thrown::Memory, 2, true, "out of memory"},
        // A folder flush that throws once is tried again (by each document
        // of the folder); one that always throws leaves its document in
        // place but failed, to be imported again.
        Case{"FolderOnce", Step::FolderOnce, Thrown::Memory, 0, true, "out of memory"},
        Case{"FolderAlways", Step::FolderAlways, Thrown::Thread, 0, true, "refused a thread"},
        // Saying one document throws: it is said plainly, the batch fails.
        Case{"SayOutOfMemory", Step::Say, Thrown::Memory, 1, true, "out of memory"}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.what); });

}  // namespace
}  // namespace cli
