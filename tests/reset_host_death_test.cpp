// A host killed during a factory reset takes the removal command with it: the scheme files that
// a restarted host writes are never removed under it.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "RunningController.h"

namespace {

// Only guards against a hang: every wait below ends on its event.
constexpr std::chrono::milliseconds kHangGuard(20000);

// An rm found first on PATH: it tells its pid through the FIFO, then waits long before it
// removes, so that the host can be killed while the removal is under way.
constexpr char kSlowRemoval[] = "#!/bin/sh\n"
                                "echo $$ > \"$TARVIX_TEST_REMOVAL_FIFO\"\n"
                                "sleep 60\n"
                                "exec /bin/rm \"$@\"\n";

int guardMs() { return static_cast<int>(kHangGuard.count()); }

// The pid the slow removal writes, or -1 when none came in time.
pid_t removalPid(int fifo)
{
    pollfd entry{fifo, POLLIN, 0};
    if (poll(&entry, 1, guardMs()) != 1)
        return -1;
    char text[32] = {0};
    const ssize_t got = read(fifo, text, sizeof(text) - 1);
    return got > 0 ? static_cast<pid_t>(std::atol(text)) : -1;
}

bool processEnds(pid_t pid)
{
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return errno == ESRCH;
    pollfd entry{fd, POLLIN, 0};
    const int ready = poll(&entry, 1, guardMs());
    close(fd);
    return ready == 1;
}

TEST(ResetHostDeath, KilledHostTakesTheRemovalWithIt)
{
    RunningController run;
    run.start();
    run.stop();
    const std::string scheme = run.schemeFilePath(0);
    ASSERT_TRUE(run.root().exists(scheme));

    const std::string shadow = run.root().file("/shadow-bin");
    run.root().write("/shadow-bin/rm", kSlowRemoval);
    ASSERT_EQ(0, chmod((shadow + "/rm").c_str(), 0755));
    const std::string fifoPath = run.root().file("/removal-fifo");
    ASSERT_EQ(0, mkfifo(fifoPath.c_str(), 0600));
    const int fifo = open(fifoPath.c_str(), O_RDWR | O_CLOEXEC); // never waits for a writer
    ASSERT_GE(fifo, 0);

    const pid_t host = fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
        setenv("PATH", (shadow + ":" + std::getenv("PATH")).c_str(), 1);
        setenv("TARVIX_TEST_REMOVAL_FIFO", fifoPath.c_str(), 1);
        run.start();
        run.controller().resetParameters();
        std::_Exit(0);
    }
    const pid_t removal = removalPid(fifo);
    close(fifo);
    kill(host, SIGKILL);
    int status = 0;
    waitpid(host, &status, 0);
    ASSERT_GT(removal, 0) << "the reset never ran its removal";
    const bool ended = processEnds(removal);
    EXPECT_TRUE(ended) << "the removal outlived the host";
    if (!ended)
        kill(removal, SIGKILL);
    EXPECT_TRUE(run.root().exists(scheme));
}

} // namespace
