// Running another program from a test: arguments, environment, working directory and standard
// input in; standard output and error, the exit status or the ending signal out.
//
//     ProcessResult r = runProcess({{"/bin/sh", "-c", "echo hi"}});  // waits for the end
//     ProcessCommand command({program, "serve", "--port", "0"});
//     command.mergeErr = true;
//     Process server(command);
//     ASSERT_TRUE(server.waitFor("serve: http://"));                 // a text it prints
//     EXPECT_EQ(server.finish(SIGTERM).status, 0);
//
// The child runs in a process group of its own; on the guard's expiry, and when a Process is
// destroyed unfinished, the whole group is killed. It is killed too when the thread that started
// it ends (the test's own thread, as a rule), so a test killed midway leaves no program running. The guard only ends a hang: a test waits for
// an event (the program's end, a text it prints), never for a time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <utility>
#include <vector>

// Only a guard against a hang, generous for a loaded two-core machine under a sanitizer or qemu.
constexpr std::chrono::milliseconds kProcessGuard = std::chrono::minutes(2);

struct ProcessCommand {
    ProcessCommand(std::vector<std::string> arguments) : args(std::move(arguments)) {}

    std::vector<std::string> args;           // args[0]: the program (a path, or a name on PATH)
    std::map<std::string, std::string> env;  // set in the child, over the test's environment
    std::vector<std::string> unset;          // removed from the child's environment
    std::string cwd;                         // empty: the test's working directory
    std::string input;                       // written first (under a pipe's 64 KiB); runProcess then closes it
    bool mergeErr = false;                   // standard error into the standard output capture
    bool terminal = false;                   // all three on a pseudo-terminal (the prompt's tests)
};

struct ProcessResult {
    int status = -1;       // the exit status; -1 when a signal ended it or it did not start
    int signal = 0;        // the signal that ended it, 0 when it exited
    bool timedOut = false; // the guard ran out and the group was killed
    std::string out;       // standard output (with standard error when merged; the terminal)
    std::string err;
};

// What execvp's failure exits with in the child, as a shell reports a program it could not run.
constexpr int kExecFailedStatus = 127;

// Runs the command to its end (or the guard's) and returns what it printed and how it ended.
ProcessResult runProcess(const ProcessCommand& command, std::chrono::milliseconds guard = kProcessGuard);

// A program running beside the test (a server, a prompt): its output is read as it comes.
class Process {
public:
    explicit Process(const ProcessCommand& command);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // Standard input (or the terminal), while the program reads it.
    void write(const std::string& bytes);
    void closeInput();

    // Waits until text appears in the output after what earlier waits consumed; false when the
    // output ends first or the guard runs out.
    bool waitFor(const std::string& text, std::chrono::milliseconds guard = kProcessGuard);
    // The first match of pattern in the whole output, waiting for one as waitFor does: its first
    // group (the whole match when it has none); empty when none came.
    std::string waitForMatch(const std::regex& pattern, std::chrono::milliseconds guard = kProcessGuard);

    std::string output() const;
    std::string errors() const;

    // Sends the signal (0: none, the program ends by itself) and waits for the end; after the
    // guard the group is killed and the result says timedOut. Once finished, returns the same.
    ProcessResult finish(int signal = 0, std::chrono::milliseconds guard = kProcessGuard);
    // SIGKILL to the whole group at once, then the end.
    ProcessResult kill();

private:
    void spawnWithPipes(const ProcessCommand& command);
    void spawnOnTerminal(const ProcessCommand& command);
    void readUntilEnd();

    pid_t m_pid = -1;
    int m_inFd = -1;    // standard input, or the terminal's master side
    int m_outFd = -1;   // standard output, or the terminal's master side
    int m_errFd = -1;   // standard error when captured on its own
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_out;
    std::string m_err;
    size_t m_consumed = 0;
    bool m_ended = false;   // the output closed and the child exited (not yet reaped)
    bool m_finished = false;
    ProcessResult m_result;
    std::thread m_reader;
};
