// Host shell runner: a command through /bin/sh in a process group of its own, with a timeout,
// never outliving the host.
//
// The shell is started with vfork (no copy of the host's memory) and waited for with a pidfd,
// so its cost is the shell's own. It dies with the host thread that started it
// (PR_SET_PDEATHSIG); the shell's own children do not inherit that, so a second small shell,
// the watcher, started first and leading the process group the command joins, holds one end
// of a socket pair whose other end only the host holds: when the host dies before telling it
// the command is done, the watcher ends the whole group.
#include "StringHandler.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

constexpr const char* kShellPath = "/bin/sh";
constexpr int kExecFailedStatus = 127; // what a shell reports for a command it could not run
// Kernels without pidfd (before 5.3) are looked at this often instead.
constexpr std::chrono::milliseconds kFallbackPollInterval(5);
// A line from the host: the command is done. The end of input without it: the host died.
constexpr char kWatcherScript[] = "read -r _ || kill -KILL 0";
constexpr char kDoneLine[] = "\n";

using Clock = std::chrono::steady_clock;

// Everything a vfork child needs, prepared before the vfork: the child only makes system calls.
struct ChildSetup {
    char* const* argv;
    pid_t parent;
    const sigset_t* mask; // the mask to exec with: empty, whatever the host thread blocks
    int stdinFd;          // -1: the host's
    pid_t group;          // kNewGroup, or the group to join
    bool diesWithParent;
};

constexpr pid_t kNewGroup = 0;

// While a child shares the host's memory before its exec, no host signal handler may run in it.
class SignalsBlocked {
public:
    SignalsBlocked()
    {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &m_old);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &m_old, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t m_old;
};

// In the child: handlers go back to default before the mask is lifted, so the command starts
// as from a fresh shell (a signal the host thread blocks, say for sigwait, still reaches it).
void restoreSignals(const sigset_t& mask)
{
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction action {};
        if (sigaction(sig, nullptr, &action) != 0 || action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN)
            continue;
        action.sa_handler = SIG_DFL;
        action.sa_flags = 0;
        sigaction(sig, &action, nullptr);
    }
    sigprocmask(SIG_SETMASK, &mask, nullptr);
}

[[noreturn]] void execChild(const ChildSetup& setup)
{
    // A group of its own (or the watcher's), so a timeout ends the command's children too; a
    // group that is gone gives way to a new one.
    if (setpgid(0, setup.group) != 0)
        setpgid(0, kNewGroup);
    // The host may have died before the request took hold; then nobody waits for this child.
    if (setup.diesWithParent && (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != setup.parent))
        _exit(kExecFailedStatus);
    if (setup.stdinFd >= 0 && dup2(setup.stdinFd, STDIN_FILENO) < 0)
        _exit(kExecFailedStatus);
    restoreSignals(*setup.mask);
    execve(kShellPath, setup.argv, environ);
    _exit(kExecFailedStatus);
}

pid_t spawn(const ChildSetup& setup)
{
    const pid_t pid = vfork();
    if (pid == 0)
        execChild(setup);
    if (pid > 0 && setpgid(pid, setup.group == kNewGroup ? pid : setup.group) != 0)
        setpgid(pid, pid); // in case the parent runs first: the kill below must find the group
    return pid;
}

bool reap(pid_t pid, int& status)
{
    for (;;) {
        if (waitpid(pid, &status, 0) == pid)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// Whether the child has ended, without reaping it.
bool hasEnded(pid_t pid)
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool endsByPolling(pid_t pid, Clock::time_point deadline)
{
    while (!hasEnded(pid)) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kFallbackPollInterval);
    }
    return true;
}

// Whether the child ends before the deadline; it is not reaped.
bool endsBy(pid_t pid, Clock::time_point deadline)
{
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return endsByPolling(pid, deadline);
    pollfd entry{pidfd, POLLIN, 0};
    int ready = 0;
    do {
        ready = poll(&entry, 1, remainingMs(deadline));
    } while (ready < 0 && errno == EINTR);
    close(pidfd);
    return ready > 0;
}

// The watcher of one command; telling it the command is done and reaping it come with its end.
class HostDeathWatcher {
public:
    HostDeathWatcher() = default;
    // Started before the command, so the host cannot die between the two unwatched. Without a
    // watcher the command still dies with the host, only its children may not.
    void start(const sigset_t& mask)
    {
        int ends[2] = {-1, -1};
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return;
        m_nHostEnd = ends[0];
        char* const argv[] = {m_szShellName, m_szCommandFlag, const_cast<char*>(kWatcherScript), nullptr};
        const ChildSetup setup{argv, getpid(), &mask, ends[1], kNewGroup, false};
        m_nPid = spawn(setup);
        close(ends[1]);
    }
    // The group the command joins; kNewGroup without a watcher.
    pid_t group() const { return m_nPid > 0 ? m_nPid : kNewGroup; }
    ~HostDeathWatcher()
    {
        if (m_nHostEnd < 0)
            return;
        send(m_nHostEnd, kDoneLine, sizeof(kDoneLine) - 1, MSG_NOSIGNAL);
        close(m_nHostEnd);
        int status = 0;
        if (m_nPid > 0)
            reap(m_nPid, status);
    }
    HostDeathWatcher(const HostDeathWatcher&) = delete;
    HostDeathWatcher& operator=(const HostDeathWatcher&) = delete;

private:
    char m_szShellName[3] = "sh";
    char m_szCommandFlag[3] = "-c";
    int m_nHostEnd = -1;
    pid_t m_nPid = -1;
};

} // namespace

int sy_system(const char* command, int timeoutSeconds)
{
    if (!command)
        return -1;
    char shellName[] = "sh";
    char commandFlag[] = "-c";
    char* const argv[] = {shellName, commandFlag, const_cast<char*>(command), nullptr};
    const Clock::time_point start = Clock::now();

    sigset_t defaultMask;
    sigemptyset(&defaultMask);
    pid_t pid = -1;
    HostDeathWatcher watcher;
    {
        const SignalsBlocked blocked;
        watcher.start(defaultMask);
        const ChildSetup setup{argv, getpid(), &defaultMask, -1, watcher.group(), true};
        pid = spawn(setup);
    }
    if (pid < 0)
        return -1;
    const pid_t group = watcher.group() != kNewGroup ? watcher.group() : pid;
    int status = 0;
    if (timeoutSeconds > 0 && !endsBy(pid, start + std::chrono::seconds(timeoutSeconds))) {
        kill(-group, SIGKILL);
        reap(pid, status);
        return -1;
    }
    if (!reap(pid, status))
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
