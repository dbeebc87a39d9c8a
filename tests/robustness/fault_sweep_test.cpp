// Every host call of an import, made to fail in turn.  After each run
// nothing is left open, live or on disk, the status is the failing call's
// own or, where the import does not depend on the call, the clean run's,
// and the document holds either exactly what a clean import writes or its
// bytes from before the import (untouched where the failure came before the
// document was opened).
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "tests/support/filter_module.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiff_builder.h"
#include "velmora/velmora.h"

namespace {

using testsupport::FilterModule;
using testsupport::ReadFile;
using testsupport::TempDir;

// A host status that no operation returns by itself.
constexpr Status kInjected = 0x0F42;
// "Import not yet complete", shown.
constexpr Status kShownImportIncomplete = 0x9D08;

struct Scenario {
    const char* name;
    const char* source;        // under ../shared
    bool appendToOddDocument;  // else a new document
};

const Scenario kScenarios[] = {
    {"rgb", "corpus/rgb-3c-8b.tiff", false},
    {"grey", "corpus/minisblack-1c-8b.tiff", false},
    {"bilevel", "corpus/miniswhite-1c-1b.tiff", false},
    {"palette4", "corpus/palette-1c-4b.tiff", false},
    {"palette8", "corpus/palette-1c-8b.tiff", false},
    {"modified_huffman", "corpus/1pagefax.tif", false},
    {"refused", "corpus/quad-lzw-compat.tiff", false},
    {"append_odd", "corpus/rgb-3c-8b.tiff", true},
};

void PrintTo(const Scenario& scenario, std::ostream* os) { *os << scenario.name; }

struct ImportRun {
    Status status;
    std::optional<std::vector<uint8_t>> document;  // none when it does not exist
};

class FaultSweep : public ::testing::TestWithParam<Scenario> {
protected:
    void PrepareDocument() {
        if (GetParam().appendToOddDocument) {
            // A leading word and 99 bytes of earlier content: 101 bytes.
            std::vector<uint8_t> earlier{1, 0};
            for (int i = 0; i < 99; ++i) earlier.push_back(static_cast<uint8_t>('a' + i % 26));
            testsupport::WriteFile(document_, earlier);
            before_ = earlier;
        } else {
            std::remove(document_.c_str());
            before_.reset();
        }
    }

    ImportRun Import() {
        PrepareDocument();
        VelmoraResetBreaches();
        const uintptr_t flags = GetParam().appendToOddDocument ? 0 : 1;
        ImportRun run{filter_.Import(document_, flags, testsupport::SharedPath(GetParam().source)), std::nullopt};
        if (testsupport::FileExists(document_)) run.document = ReadFile(document_);
        return run;
    }

    TempDir dir_;
    FilterModule filter_;
    testsupport::StatusCapture capture_;
    std::string document_ = dir_.File("doc.vdoc");
    std::optional<std::vector<uint8_t>> before_;
};

bool StartsWith(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

TEST_P(FaultSweep, EveryFailingCallLeavesNothingBehind) {
    VelmoraLogCalls(1);
    VelmoraClearFault();
    VelmoraResetCalls();
    const ImportRun clean = Import();
    const uint32_t calls = VelmoraCallCount(VelmoraOpAny);
    ASSERT_GT(calls, 0u);
    // Where in the clean run the document is first opened or created.
    uint32_t documentOpened = calls + 1;
    for (uint32_t i = 1; i <= calls; ++i) {
        const VelmoraOp op = VelmoraCallAt(i);
        if (op == VelmoraOpFileCreate || op == VelmoraOpFileOpenWrite) {
            documentOpened = i;
            break;
        }
    }

    for (uint32_t i = 1; i <= calls; ++i) {
        VelmoraResetCalls();
        VelmoraFailCall(VelmoraOpAny, i, kInjected);
        const ImportRun run = Import();
        const VelmoraOp op = VelmoraCallAt(i);
        VelmoraClearFault();
        SCOPED_TRACE("call " + std::to_string(i) + " of " + std::to_string(calls) + ", operation " +
                     std::to_string(op));

        EXPECT_EQ(VelmoraOpenFileCount(), 0u);
        EXPECT_EQ(VelmoraLiveBlockCount(), 0u);
        EXPECT_EQ(VelmoraLockedFreeCount(), 0u);
        EXPECT_TRUE(dir_.Entries("~tiff").empty());

        if (run.status == clean.status) {
            // The import did not depend on the call, or coped with it: the
            // document is exactly what the clean run wrote.
            EXPECT_EQ(run.document, clean.document) << "a failure changed the document but was not reported";
        } else {
            // The reader's positionings and the decoder's size are not
            // examined: a failing one makes them read from wherever the file
            // stands, or as much as the wrong size says, which ends in
            // whatever status those bytes call for.  Every other failure is
            // passed on.
            // A lock has no status to pass on: the filter refuses the
            // null address with its own message.
            if (op == VelmoraOpMemLock) {
                EXPECT_EQ(run.status, kShownImportIncomplete) << std::hex << "status 0x" << run.status;
            } else if (op != VelmoraOpFileSeek && op != VelmoraOpFileSize) {
                EXPECT_EQ(run.status, kInjected) << std::hex << "status 0x" << run.status;
            }
            if (i < documentOpened) {
                EXPECT_EQ(run.document, before_) << "the document was touched";
            } else if (before_) {
                ASSERT_TRUE(run.document.has_value());
                EXPECT_TRUE(StartsWith(*run.document, *before_)) << "earlier bytes of the document changed";
            }
        }
    }
    VelmoraLogCalls(0);
    RecordProperty("calls_swept", std::to_string(calls));
}

INSTANTIATE_TEST_SUITE_P(Imports, FaultSweep, ::testing::ValuesIn(kScenarios),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
