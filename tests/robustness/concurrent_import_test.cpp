// As many threads as cores, each importing its own file into its own
// document at the same time: every document is byte-identical to the one a
// single-threaded import writes.  Run under the tsan preset, ThreadSanitizer
// checks the shared host library as well.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/filter_module.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiff_builder.h"
#include "velmora/velmora.h"

namespace {

using testsupport::FilterModule;
using testsupport::TempDir;

// Success is not required of these files: where an import is refused, the test compares the status
// instead of the document.
const char* const kSources[] = {
    "corpus/rgb-3c-8b.tiff",       "corpus/minisblack-1c-8b.tiff", "corpus/miniswhite-1c-1b.tiff",
    "corpus/palette-1c-4b.tiff",   "corpus/palette-1c-8b.tiff",    "corpus/1pagefax.tif",
    "corpus/quad-lzw-compat.tiff", "corpus/oregon-small.tif",      "bench/form-a4-mh.tif",
};

TEST(ConcurrentImport, DocumentsMatchSingleThreadedImports) {
    TempDir dir;
    FilterModule filter;
    const size_t sourceCount = std::size(kSources);
    // hardware_concurrency may return 0 when the count is unknown, so the floor of 2 keeps at
    // least two imports overlapping.
    const size_t threads = std::max<size_t>(2, std::thread::hardware_concurrency());

    std::vector<Status> expectedStatus(sourceCount);
    std::vector<std::vector<uint8_t>> expected(sourceCount);
    for (size_t i = 0; i < sourceCount; ++i) {
        const std::string doc = dir.File("single-" + std::to_string(i) + ".vdoc");
        expectedStatus[i] = filter.Import(doc, 1, testsupport::SharedPath(kSources[i]));
        // After a failed import the entry stays empty, and the comparison below skips it.
        if (expectedStatus[i] == 0) expected[i] = testsupport::ReadFile(doc);
    }

    // Sized before the threads start, so that each writes only its own element and needs no lock.
    std::vector<Status> status(threads);
    std::vector<std::thread> workers;
    for (size_t t = 0; t < threads; ++t) {
        // t is copied because the loop changes it while workers run. The rest is captured by
        // reference and outlives them, since they are joined below.
        workers.emplace_back([&, t] {
            const std::string doc = dir.File("thread-" + std::to_string(t) + ".vdoc");
            status[t] = filter.Import(doc, 1, testsupport::SharedPath(kSources[t % sourceCount]));
        });
    }
    for (std::thread& w : workers) w.join();

    for (size_t t = 0; t < threads; ++t) {
        // The same mapping as in the worker: with 16 threads and 9 sources, threads 0 and 9 both
        // import source 0.
        const size_t i = t % sourceCount;
        EXPECT_EQ(status[t], expectedStatus[i]) << kSources[i];
        if (expectedStatus[i] == 0) {
            EXPECT_EQ(testsupport::ReadFile(dir.File("thread-" + std::to_string(t) + ".vdoc")), expected[i])
                << kSources[i];
        }
    }
    // The counts cover the whole process, so they mean something only once the workers are joined.
    EXPECT_EQ(VelmoraOpenFileCount(), 0u);
    EXPECT_EQ(VelmoraLiveBlockCount(), 0u);
    EXPECT_TRUE(dir.Entries("~tiff").empty());
}

}  // namespace
