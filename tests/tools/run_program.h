// Runs a built program in a folder with its stdout and stderr captured in
// files there (so stderr is never a terminal), and waits for it.
#ifndef TESTS_TOOLS_RUN_PROGRAM_H
#define TESTS_TOOLS_RUN_PROGRAM_H

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct ProgramRun {
    int status = -1;  // the exit status; 128 + the signal if one ended it
    std::string out, err;
    std::vector<uint8_t> outBytes;  // stdout exactly as written
};

// out and err hold the captured bytes, with CR LF read as LF on Windows,
// where the C runtime writes text that way.  Standard input is the file
// input when one is named, else the test's own.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                      const std::string& input = {});

// A program started without waiting for it, for tests that signal it or run
// several at once.  Its stdout and stderr go to captureStem + ".out" and
// ".err"; its standard input is the file input when one is named (a FIFO
// there is opened by the program's side before it runs).
struct StartedProgram {
    int pid = -1;
    std::string out, err;
#if defined(_WIN32)
    void* process = nullptr;  // its HANDLE, closed once it is waited for
#endif
};
StartedProgram StartProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                            const std::string& captureStem, const std::string& input = {});
#if !defined(_WIN32)
void SignalProgram(const StartedProgram& started, int signal);
#endif
// Ends it at once, as a crash would (SIGKILL; TerminateProcess on
// Windows), and waits for it.
ProgramRun KillProgram(const StartedProgram& started);
ProgramRun FinishProgram(const StartedProgram& started);
// Waits up to seconds for it; one still running then is killed and its
// status is -1: it hung.
ProgramRun FinishProgramWithin(const StartedProgram& started, unsigned seconds);

// Sets (value non-null) or removes an environment variable of this process
// and of the programs it runs.
void SetEnvironment(const char* name, const char* value);

// Points TIFFIMPORT_MODULE, for the programs a test runs, at the module it
// already names, else at builtModule; by an absolute path, since the
// programs run in other folders (under wine on another drive than the
// build).
void UseFilterModule(const char* builtModule);

}  // namespace testsupport

#endif
