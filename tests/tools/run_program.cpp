/*
 * Starts a program with its output sent to two files, waits for it to end and reads the files back
 * into a ProgramRun. Start, Wait and Run exist twice, over Windows process handles and over fork
 * and exec, and the functions offered to tests are built on whichever pair is compiled. RunProgram
 * does everything in one call. StartProgram returns at once, and its result must then go to one
 * Finish or Kill function, once, since the wait in it reaps the process or closes its handle. The
 * captures are read after that wait, when the program itself can write no more.
 */
#include "tests/tools/run_program.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "tests/support/tiff_builder.h"

namespace testsupport {
namespace {

std::string Slurp(const std::string& path) {
    const auto bytes = ReadFile(path);
    std::string text(bytes.begin(), bytes.end());
#if defined(_WIN32)
    std::string lf;
    // Drops a CR just when an LF follows; a lone CR stays, so CR CR LF becomes CR LF.
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf += text[i];
    text = lf;
#endif
    return text;
}

#if defined(_WIN32)
// One argument as the C runtime's parser reads it back: quoted, each quote
// escaped, and backslashes doubled where they come before a quote.
std::string Quoted(const std::string& arg) {
    std::string quoted = "\"";
    // A run of backslashes is held back until the next character shows whether it must be doubled.
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // One backslash and a quote become three backslashes and the quote: two read back as one,
        // the third escapes the quote. Before another character the run is written unchanged.
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    // A run at the end stands before the closing quote, so it is doubled too; otherwise it would
    // escape that quote and the argument would run on into the next.
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

HANDLE InheritableInput(const std::string& path) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
}

// CREATE_ALWAYS empties a capture left by an earlier run. Sharing is for reading alone, so a
// second open for writing fails while a handle from here is still open.
HANDLE InheritableOutput(const std::string& path) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
}

// The started process, or null when it could not be started.  One start
// at a time: a process started from another thread meanwhile would inherit
// this one's output handles, keep its capture files open past its end, and
// keep the next program started with them from opening them.
HANDLE Start(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
             const std::string& input, const std::string& out, const std::string& err) {
    static std::mutex starting;
    // Held from before the handles are made until they are closed again, so no other call of Start
    // can create a process in between.
    const std::lock_guard one(starting);
    std::string line = Quoted(program);
    for (const auto& a : args) line += " " + Quoted(a);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.empty() ? ::GetStdHandle(STD_INPUT_HANDLE) : InheritableInput(input);
    startup.hStdOutput = InheritableOutput(out);
    startup.hStdError = InheritableOutput(err);
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          folder.c_str(), &startup, &process);
    ::CloseHandle(startup.hStdOutput);
    ::CloseHandle(startup.hStdError);
    // Without an input file the handle is this process's own standard input, which must stay open.
    if (!input.empty()) ::CloseHandle(startup.hStdInput);
    if (!started) return nullptr;
    ::CloseHandle(process.hThread);
    // The caller now owns the handle; Wait closes it.
    return process.hProcess;
}

// Its exit status once it ended; 127 when it never started.
int Wait(HANDLE process) {
    if (process == nullptr) return 127;
    ::WaitForSingleObject(process, INFINITE);
    DWORD status = 127;
    ::GetExitCodeProcess(process, &status);
    ::CloseHandle(process);
    // Codes above the int range come out negative: an access violation, 0xC0000005, reads as
    // -1073741819.
    return static_cast<int>(status);
}

int Run(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
        const std::string& input, const std::string& out, const std::string& err) {
    return Wait(Start(program, args, folder, input, out, err));
}
#else
// The emulator a cross build's tests run in, its arguments split at '|':
// qemu-user runs one program, not the ones it starts, so the program under
// test is started in an emulator of its own.
std::vector<std::string> Emulator() {
    std::vector<std::string> words;
#ifdef TIFFIMPORT_TEST_EMULATOR
    const std::string line = TIFFIMPORT_TEST_EMULATOR;
    // "a|bc" gives "a" and "bc": the last word ends at size 4, which puts start at 5 and ends the
    // loop. With <= a trailing '|' still yields an empty last word.
    for (size_t start = 0; start <= line.size();) {
        const size_t end = std::min(line.find('|', start), line.size());
        words.push_back(line.substr(start, end - start));
        start = end + 1;
    }
#endif
    return words;
}

int Start(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
          const std::string& input, const std::string& out, const std::string& err) {
    // Built before the fork: in a process with several threads the child may make only
    // async-signal-safe calls until exec, and allocating memory is not one.
    std::vector<std::string> argv_strings = Emulator();
    argv_strings.push_back(program);
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These point into argv_strings, which must not change from here on.
    for (auto& a : argv_strings) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The captures exist even for a program killed before it opens them.
    for (const std::string* capture : {&out, &err})
        ::close(::open(capture->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Opened in the child, since opening a FIFO to read blocks until a writer comes; the
        // caller is free to be that writer. It also comes before chdir, so a relative input is
        // found from the caller's folder, while program, out and err are resolved from the new
        // one.
        if (!input.empty()) {
            const int i = ::open(input.c_str(), O_RDONLY);
            // _exit skips the exit handlers and buffered output copied from the parent. 126 marks
            // a failed setup, 127 below a failed exec.
            if (i < 0) ::_exit(126);
            ::dup2(i, 0);
        }
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

int Wait(int pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program ended by SIGTERM, 15, gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int Run(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
        const std::string& input, const std::string& out, const std::string& err) {
    return Wait(Start(program, args, folder, input, out, err));
}
#endif

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                      const std::string& input) {
    // The names are fixed, so two runs in one folder at the same time would share their captures;
    // StartProgram takes a stem for each program instead.
    const std::string out = folder + "/.stdout", err = folder + "/.stderr";
    ProgramRun run;
    run.status = Run(program, args, folder, input, out, err);
    run.outBytes = ReadFile(out);
    run.out = Slurp(out);
    run.err = Slurp(err);
    return run;
}

namespace {

// What a started program wrote, once it ended with status.
ProgramRun Ended(const StartedProgram& started, int status) {
    ProgramRun run;
    run.status = status;
    // Callers pass the result of Wait as status, and arguments are evaluated before the body, so
    // the program has ended by now.
    run.outBytes = ReadFile(started.out);
    run.out = Slurp(started.out);
    run.err = Slurp(started.err);
    return run;
}

}  // namespace

#if defined(_WIN32)
StartedProgram StartProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                            const std::string& captureStem, const std::string& input) {
    StartedProgram started{-1, captureStem + ".out", captureStem + ".err"};
    started.process = Start(program, args, folder, input, started.out, started.err);
    // When the start failed, pid stays -1 and process null, and Wait later reports 127.
    if (started.process != nullptr) started.pid = static_cast<int>(::GetProcessId(started.process));
    return started;
}

// 128 + 9, as a shell reports a program that SIGKILL ended.
ProgramRun KillProgram(const StartedProgram& started) {
    // Has no effect on a program that already ended; its own status is then returned.
    if (started.process != nullptr) ::TerminateProcess(started.process, 137);
    return Ended(started, Wait(started.process));
}

ProgramRun FinishProgramWithin(const StartedProgram& started, unsigned seconds) {
    if (started.process != nullptr && ::WaitForSingleObject(started.process, seconds * 1000) == WAIT_TIMEOUT) {
        ProgramRun hung = KillProgram(started);
        // Replaces the 137 from KillProgram, so that a hang differs from a requested kill.
        hung.status = -1;
        return hung;
    }
    // Reached when the program ended in time or never started; Wait returns at once and closes the
    // handle if there is one.
    return Ended(started, Wait(started.process));
}

ProgramRun FinishProgram(const StartedProgram& started) { return Ended(started, Wait(started.process)); }
#else
StartedProgram StartProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                            const std::string& captureStem, const std::string& input) {
    StartedProgram started{-1, captureStem + ".out", captureStem + ".err"};
    // A failed exec does not show here: it comes back as status 127 from the function that waits.
    started.pid = Start(program, args, folder, input, started.out, started.err);
    return started;
}

// Call it before the program is waited for; once reaped, its pid may belong to another process.
// The program must still be finished afterwards.
void SignalProgram(const StartedProgram& started, int signal) { ::kill(started.pid, signal); }

ProgramRun KillProgram(const StartedProgram& started) {
    ::kill(started.pid, SIGKILL);
    return Ended(started, Wait(started.pid));
}

ProgramRun FinishProgramWithin(const StartedProgram& started, unsigned seconds) {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // Returns 0 while the program runs. Once it ended, this call reaps it and fills status, so
    // Wait must not follow. Polling before looking at the clock gives even a limit of 0 seconds
    // one check.
    while (::waitpid(started.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(started.pid, SIGKILL);
            (void)Wait(started.pid);
            // Marks the hang for the return below, which passes -1 on undecoded.
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Ended(started, status == -1 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

ProgramRun FinishProgram(const StartedProgram& started) { return Ended(started, Wait(started.pid)); }
#endif

void SetEnvironment(const char* name, const char* value) {
#if defined(_WIN32)
    // An empty value removes the variable.
    ::_putenv_s(name, value != nullptr ? value : "");
#else
    // An empty value is kept as an empty variable here, unlike on Windows. Programs already
    // running keep the environment they were started with.
    if (value != nullptr)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
#endif
}

void UseFilterModule(const char* builtModule) {
    // The result points into the environment that SetEnvironment is about to change, so absolute()
    // copies it into a new path first. A second call finds that absolute path and keeps it.
    const char* named = std::getenv("TIFFIMPORT_MODULE");
    SetEnvironment("TIFFIMPORT_MODULE",
                   std::filesystem::absolute(named != nullptr ? named : builtModule).string().c_str());
}

}  // namespace testsupport
