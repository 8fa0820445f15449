// Host text splitting and the shell runner.
#include "StringHandler.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

constexpr const char* kShellPath = "/bin/sh";
constexpr int kExecFailedStatus = 127; // what a shell reports for a command it could not run
constexpr std::chrono::milliseconds kPollInterval(5);

enum class WaitResult { Exited, Running, Failed };

WaitResult pollChild(pid_t pid, int& status)
{
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WaitResult::Exited;
        if (done == 0)
            return WaitResult::Running;
        if (errno != EINTR)
            return WaitResult::Failed;
    }
}

void killAndReap(pid_t pid)
{
    kill(-pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

void StringHandler::split(const std::string& text, std::vector<std::string>& pieces, const std::string& separator)
{
    if (separator.empty()) {
        pieces.push_back(text);
        return;
    }
    size_t start = 0;
    for (size_t found = text.find(separator); found != std::string::npos; found = text.find(separator, start)) {
        pieces.push_back(text.substr(start, found - start));
        start = found + separator.size();
    }
    pieces.push_back(text.substr(start));
}

int sy_system(const char* command, int timeoutSeconds)
{
    if (!command)
        return -1;
    // Built before fork: the child of a threaded process may only make async-signal-safe calls.
    char shellName[] = "sh";
    char commandFlag[] = "-c";
    char* const argv[] = {shellName, commandFlag, const_cast<char*>(command), nullptr};

    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        setpgid(0, 0); // its own process group, so a timeout ends the command's children too
        execve(kShellPath, argv, environ);
        _exit(kExecFailedStatus);
    }
    setpgid(pid, pid); // also here: the kill below must not find the group missing

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    for (;;) {
        const WaitResult result = pollChild(pid, status);
        if (result == WaitResult::Failed)
            return -1;
        if (result == WaitResult::Exited)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (timeoutSeconds > 0 && std::chrono::steady_clock::now() >= deadline) {
            killAndReap(pid);
            return -1;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}
