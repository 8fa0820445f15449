// The test's one way to run another program: fork and exec with pipes or a pseudo-terminal, a
// reader thread for the output, and the end awaited without reaping until the group is safe to kill.
#include "ProcessRunner.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr size_t kChunk = 4096;

// argv or envp for exec: pointers into strings that outlive the fork.
std::vector<char*> pointersTo(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The test's environment with the command's changes, as NAME=VALUE texts.
std::vector<std::string> environmentOf(const ProcessCommand& command)
{
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        const size_t equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const std::string& name : command.unset)
        variables.erase(name);
    for (const auto& [name, value] : command.env)
        variables[name] = value;
    std::vector<std::string> texts;
    for (const auto& [name, value] : variables)
        texts.push_back(name + "=" + value);
    return texts;
}

// Everything prepared before the fork, so that the child only calls what is safe after one.
struct Exec {
    explicit Exec(const ProcessCommand& command)
        : args(command.args), env(environmentOf(command)), cwd(command.cwd), parent(getpid())
    {
        if (args.empty())
            throw std::invalid_argument("a process needs a program");
        argv = pointersTo(args);
        envp = pointersTo(env);
    }

    [[noreturn]] void inChild() const
    {
        // Its own group keeps it from a signal meant for the test's group, so it dies with the
        // test instead: a test ended by ctest's timeout or a signal leaves no program behind.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(kExecFailedStatus);
        // The test ignores SIGPIPE; the program starts with the default.
        signal(SIGPIPE, SIG_DFL);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(kExecFailedStatus);
        execvpe(argv.front(), argv.data(), envp.data());
        _exit(kExecFailedStatus);
    }

    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string cwd;
    pid_t parent;
    std::vector<char*> argv;
    std::vector<char*> envp;
};

struct Pipe {
    Pipe()
    {
        if (pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
    }
    int fds[2] = {-1, -1};
};

void closeFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

ProcessResult resultOf(int waitStatus, bool timedOut)
{
    ProcessResult result;
    result.timedOut = timedOut;
    if (WIFEXITED(waitStatus))
        result.status = WEXITSTATUS(waitStatus);
    else if (WIFSIGNALED(waitStatus))
        result.signal = WTERMSIG(waitStatus);
    return result;
}

} // namespace

Process::Process(const ProcessCommand& command)
{
    // A program that ends before reading all its input must not end the test.
    signal(SIGPIPE, SIG_IGN);
    if (command.terminal)
        spawnOnTerminal(command);
    else
        spawnWithPipes(command);
    m_reader = std::thread([this] { readUntilEnd(); });
    write(command.input);
}

void Process::spawnWithPipes(const ProcessCommand& command)
{
    const Exec exec(command);
    Pipe in, out, err;
    m_pid = fork();
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        setpgid(0, 0);
        dup2(in.fds[0], STDIN_FILENO);
        dup2(out.fds[1], STDOUT_FILENO);
        dup2(command.mergeErr ? out.fds[1] : err.fds[1], STDERR_FILENO);
        exec.inChild();
    }
    // Set on both sides, so that a kill of the group right after the fork finds it.
    setpgid(m_pid, m_pid);
    close(in.fds[0]);
    close(out.fds[1]);
    close(err.fds[1]);
    m_inFd = in.fds[1];
    m_outFd = out.fds[0];
    if (command.mergeErr)
        close(err.fds[0]);
    else
        m_errFd = err.fds[0];
}

void Process::spawnOnTerminal(const ProcessCommand& command)
{
    const Exec exec(command);
    int master = -1;
    // The child leads a new session, so its process group is its pid.
    m_pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (m_pid < 0)
        throw std::runtime_error("forkpty failed");
    if (m_pid == 0)
        exec.inChild();
    fcntl(master, F_SETFD, FD_CLOEXEC);
    m_outFd = master;
    m_inFd = fcntl(master, F_DUPFD_CLOEXEC, 0);
}

Process::~Process()
{
    if (!m_finished)
        kill();
}

void Process::write(const std::string& bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(m_inFd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the program no longer reads; its output says why
        done += static_cast<size_t>(n);
    }
}

void Process::closeInput() { closeFd(m_inFd); }

// Drains standard output and error as they fill (neither side blocks the other), then awaits
// the exit without reaping: the pid, and with it the group, stays the child's until finish.
void Process::readUntilEnd()
{
    pollfd fds[2] = {{m_outFd, POLLIN, 0}, {m_errFd, POLLIN, 0}};
    std::string* texts[2] = {&m_out, &m_err};
    int open = m_errFd >= 0 ? 2 : 1;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char chunk[kChunk];
            const ssize_t n = read(fds[i].fd, chunk, sizeof(chunk));
            if (n < 0 && errno == EINTR)
                continue;
            std::lock_guard<std::mutex> lock(m_mutex);
            if (n > 0) {
                texts[i]->append(chunk, static_cast<size_t>(n));
            } else {
                // The end of a pipe, or EIO once the terminal's last user closed it.
                fds[i].fd = -1;
                --open;
            }
            m_changed.notify_all();
        }
    }
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ended = true;
    m_changed.notify_all();
}

bool Process::waitFor(const std::string& text, std::chrono::milliseconds guard)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    size_t at = std::string::npos;
    m_changed.wait_for(lock, guard, [&] {
        at = m_out.find(text, m_consumed);
        return at != std::string::npos || m_ended;
    });
    if (at == std::string::npos)
        return false;
    m_consumed = at + text.size();
    return true;
}

std::string Process::waitForMatch(const std::regex& pattern, std::chrono::milliseconds guard)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    std::smatch match;
    m_changed.wait_for(lock, guard, [&] { return std::regex_search(m_out, match, pattern) || m_ended; });
    if (match.empty())
        return "";
    return match.size() > 1 ? match[1].str() : match[0].str();
}

std::string Process::output() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_out;
}

std::string Process::errors() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_err;
}

ProcessResult Process::finish(int signal, std::chrono::milliseconds guard)
{
    if (m_finished)
        return m_result;
    if (signal != 0)
        ::kill(m_pid, signal);
    bool timedOut = false;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, guard, [this] { return m_ended; })) {
            // Not yet reaped, so the group is still the child's.
            timedOut = true;
            killpg(m_pid, SIGKILL);
            m_changed.wait(lock, [this] { return m_ended; });
        }
    }
    m_reader.join();
    int waitStatus = 0;
    while (waitpid(m_pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    closeFd(m_inFd);
    closeFd(m_outFd);
    closeFd(m_errFd);
    m_result = resultOf(waitStatus, timedOut);
    m_result.out = m_out;
    m_result.err = m_err;
    m_finished = true;
    return m_result;
}

ProcessResult Process::kill()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_finished && !m_ended)
            killpg(m_pid, SIGKILL);
    }
    return finish();
}

ProcessResult runProcess(const ProcessCommand& command, std::chrono::milliseconds guard)
{
    Process process(command);
    process.closeInput();
    return process.finish(0, guard);
}
