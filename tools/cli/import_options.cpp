/*
 * Turns the arguments of an import into filled options or the first usage error met. Arguments are
 * taken one at a time, tried against the known options and otherwise kept as sources. Which
 * options go together is checked only after the last one, so their order on the command line does
 * not matter for that.
 */
#include "tools/cli/import_options.h"

#include "tools/cli/arguments.h"

namespace cli {
namespace {

// More workers than this only add contention on the disk; the bound also
// keeps a mistyped number from starting thousands of threads.
constexpr unsigned long MaxJobs = 256;

// Batch mode is settled first because the remaining rules differ: --jobs is accepted only with
// --out-dir, while -o is required without it and refused with it.
std::optional<ImportUsageError> Check(const ImportOptions& o, bool jobsGiven) {
    if (o.sources.empty()) return ImportUsageError{"import: no TIFF file given"};
    if (o.Batch()) {
        if (!o.output.empty()) return ImportUsageError{"import: give either -o DOC or --out-dir DIR, not both"};
        if (o.append) return ImportUsageError{"import: --append adds to one document; it does not go with --out-dir"};
        return std::nullopt;
    }
    if (o.output.empty()) return ImportUsageError{"import: no document given; use -o DOC (or --out-dir DIR)"};
    if (jobsGiven) return ImportUsageError{"import: --jobs goes with --out-dir DIR"};
    if (o.append && o.force) return ImportUsageError{"import: --append and --force contradict each other"};
    return std::nullopt;
}

}  // namespace

std::variant<ImportOptions, ImportUsageError> ParseImportOptions(std::vector<std::string> args) {
    ImportOptions o;
    bool jobsGiven = false;
    Arguments a(std::move(args));
    while (!a.Done()) {
        // Starts false for each argument. A TakeValue that finds its option without a value
        // reports it here, so each test of it follows its own TakeValue.
        bool missing = false;
        if (a.TakeEndOfOptions()) continue;
        if (a.TakeFlag({"--append"})) { o.append = true; continue; }
        if (a.TakeFlag({"--force", "-f"})) { o.force = true; continue; }
        if (auto v = a.TakeValue({"--module"}, &missing)) { o.modulePath = *v; continue; }
        if (missing) return ImportUsageError{"import: --module needs the path of the filter module"};
        if (auto v = a.TakeValue({"-o", "--output"}, &missing)) { o.output = *v; continue; }
        if (missing) return ImportUsageError{"import: -o needs the name of the document"};
        if (auto v = a.TakeValue({"--out-dir"}, &missing)) {
            // Batch() tells the modes apart by whether outDir is empty, so an empty value let
            // through would read as no --out-dir at all.
            if (v->empty()) return ImportUsageError{"import: --out-dir needs a folder"};
            o.outDir = *v;
            continue;
        }
        if (missing) return ImportUsageError{"import: --out-dir needs a folder"};
        if (auto v = a.TakeValue({"--jobs", "-j"}, &missing)) {
            // 0 is refused like 257: in the options it means one thread per processor, which is
            // had by leaving --jobs out.
            auto n = ParseNumber(*v, 1, MaxJobs);
            if (!n) return ImportUsageError{"import: --jobs needs a number from 1 to 256, not '" + *v + "'"};
            o.jobs = static_cast<unsigned>(*n);
            jobsGiven = true;
            continue;
        }
        if (missing) return ImportUsageError{"import: --jobs needs a number"};
        if (auto v = a.TakeValue({"--pages"}, &missing)) {
            o.pages = ParsePageSelection(*v);
            if (!o.pages) return ImportUsageError{"import: --pages needs 'all' or page numbers like 1,3-5, not '" + *v + "'"};
            continue;
        }
        if (missing) return ImportUsageError{"import: --pages needs 'all' or page numbers like 1,3-5"};
        // Has to follow the known options: whatever still looks like an option here is unknown,
        // and the rest are sources, kept in the order given.
        if (a.AtOption()) return ImportUsageError{"import: unknown option '" + a.Peek() + "'"};
        o.sources.push_back(a.TakeOperand());
    }
    if (auto error = Check(o, jobsGiven)) return *error;
    return o;
}

}  // namespace cli
