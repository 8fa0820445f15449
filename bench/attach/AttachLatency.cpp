// The attached call's figure: `tarvix-host get brightness` run as a process on a root whose
// camera is running (serve), beside the least client program sending the same call over the same
// socket; both as processes, alternately, medians of wall time, in one run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "TestSupport.h"

namespace {

constexpr char kProgram[] = TARVIX_HOST_EXE;
constexpr char kClient[] = TARVIX_ATTACH_CLIENT;
constexpr int kRounds = 200;
// Only this prefix is matched, so whatever follows it in the owner's line may vary.
constexpr char kReadyLine[] = "serve: http://";
constexpr double kTargetMillis = 20.0;
constexpr double kTargetRatio = 2.0;

using Clock = std::chrono::steady_clock;

// Starts program with its own path as argv[0] and args after it; both output streams go to outFd.
// The caller must reap the returned pid.
pid_t spawn(const char* program, const std::vector<std::string>& args, int outFd)
{
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outFd, STDOUT_FILENO);
        dup2(outFd, STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(program)};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program, argv.data());
        // Reached only when execv fails; _exit keeps the child from flushing the parent's stdio
        // buffers or running its exit handlers.
        _exit(127);
    }
    return pid;
}

// Reads the owner's output until it says where it serves: then it takes calls.
bool waitUntilServing(int fd)
{
    std::string seen;
    char chunk[256];
    // Searching all the text so far finds a ready line split between two reads; end of file or a
    // read error ends the loop too.
    for (ssize_t n; seen.find(kReadyLine) == std::string::npos && (n = read(fd, chunk, sizeof(chunk))) > 0;)
        seen.append(chunk, static_cast<size_t>(n));
    return seen.find(kReadyLine) != std::string::npos;
}

double millisOf(const char* program, const std::vector<std::string>& args, int nullFd)
{
    // The clock starts before the fork and stops after the reaping, so process creation and exit
    // count for both programs.
    const Clock::time_point start = Clock::now();
    const pid_t pid = spawn(program, args, nullFd);
    int status = 0;
    waitpid(pid, &status, 0);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sorts its own copy, which must not be empty. An even count gives the upper middle value: of 200
// rounds, index 100, the 101st smallest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main()
{
    DeviceRoot root;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return 1;
    const pid_t owner = spawn(kProgram, {"--root", root.path(), "serve", "--port", "0"}, pipeFds[1]);
    // With this write end left open, the read would never see end of file if the owner died early.
    close(pipeFds[1]);
    if (!waitUntilServing(pipeFds[0])) {
        std::fprintf(stderr, "the owner did not start\n");
        return 1;
    }
    const int nullFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const std::vector<std::string> args{"--root", root.path(), "get", "brightness"};
    const std::string socket = root.path() + "/tarvix-host.sock";
    std::vector<double> program, client;
    // Taking turns within each round spreads any drift in the machine's load over both medians.
    for (int i = 0; i < kRounds; ++i) {
        program.push_back(millisOf(kProgram, args, nullFd));
        std::vector<std::string> clientArgs{socket};
        clientArgs.insert(clientArgs.end(), args.begin(), args.end());
        client.push_back(millisOf(kClient, clientArgs, nullFd));
    }
    kill(owner, SIGTERM);
    waitpid(owner, nullptr, 0);
    const double figure = median(program);
    const double floor = median(client);
    // Both limits must hold: a floor of 8 ms allows 16 ms, while one of 12 ms would allow 24, so
    // the 20 ms limit decides.
    const bool met = figure <= kTargetMillis && figure <= kTargetRatio * floor;
    std::printf("attached get brightness: median %.2f ms (program), %.2f ms (minimal client), ratio %.2f, "
                "%d rounds; target <= %.0f ms and <= %.0fx: %s\n",
                figure, floor, figure / floor, kRounds, kTargetMillis, kTargetRatio, met ? "met" : "NOT met");
    return met ? 0 : 1;
}
