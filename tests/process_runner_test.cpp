// The tests' process runner: what goes in (arguments, environment, directory, input), what comes
// out (both outputs, exit status, signal), servers waited on by their output, and the guard.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ProcessRunner.h"

namespace {

// The script travels as one argument, so its quotes, variables and redirections are handled by sh
// alone.
ProcessCommand shell(const std::string& script) { return ProcessCommand({"/bin/sh", "-c", script}); }

TEST(ProcessRunner, CapturesEachOutputExitStatusAndInput)
{
    const struct {
        const char* script;
        std::string input;
        // When set, error output lands in out in the order written, and err stays empty.
        bool merged;
        int status;
        std::string out;
        std::string err;
    } rows[] = {
        {"echo out; echo err >&2; exit 3", "", false, 3, "out\n", "err\n"},
        {"echo out; echo err >&2", "", true, 0, "out\nerr\n", ""},
        {"cat; echo done", "a script\nof two lines\n", false, 0, "a script\nof two lines\ndone\n", ""},
        {"read line; echo \"got $line\"", "", false, 0, "got \n", ""}, // standard input is closed, not waited on
        {"exit 0", "input nobody reads\n", false, 0, "", ""},
    };
    for (const auto& row : rows) {
        ProcessCommand command = shell(row.script);
        // The cat row ends only if the runner closes standard input after the text. In the last
        // row the shell may be gone before the text is written, and that must not disturb the
        // status of 0.
        command.input = row.input;
        command.mergeErr = row.merged;
        const ProcessResult result = runProcess(command);
        EXPECT_EQ(result.status, row.status) << row.script;
        EXPECT_EQ(result.signal, 0) << row.script;
        EXPECT_FALSE(result.timedOut) << row.script;
        EXPECT_EQ(result.out, row.out) << row.script;
        EXPECT_EQ(result.err, row.err) << row.script;
    }
}

TEST(ProcessRunner, OutputLargerThanAPipeOnBothStreamsIsReadWhole)
{
    // 1 MiB on each stream, interleaved: a runner reading one stream to its end would block.
    const ProcessResult result =
        runProcess(shell("i=0; while [ $i -lt 16 ]; do head -c 65536 /dev/zero; head -c 65536 /dev/zero >&2; "
                         "i=$((i+1)); done"));
    EXPECT_EQ(result.status, 0);
    // 16 rounds of 65536 bytes make 1048576, or 1 << 20. The bytes are all zero, so the output
    // must be kept by length and not cut at a terminator.
    EXPECT_EQ(result.out.size(), 1u << 20);
    EXPECT_EQ(result.err.size(), 1u << 20);
}

TEST(ProcessRunner, EnvironmentAndWorkingDirectoryAreTheCommands)
{
    // Set in the test's own environment and not named in the command: it arrives only because env
    // adds to what is inherited instead of replacing it.
    setenv("PROCESS_RUNNER_TEST_KEPT", "kept", 1);
    setenv("PROCESS_RUNNER_TEST_GONE", "gone", 1);
    const std::string dir = std::filesystem::temp_directory_path().string();
    ProcessCommand command = shell("echo \"$PROCESS_RUNNER_TEST_KEPT $PROCESS_RUNNER_TEST_SET "
                                   "${PROCESS_RUNNER_TEST_GONE:-unset}\"; pwd");
    command.env = {{"PROCESS_RUNNER_TEST_SET", "set"}};
    command.unset = {"PROCESS_RUNNER_TEST_GONE"};
    command.cwd = dir;
    const ProcessResult result = runProcess(command);
    // Cleared before the check, so neither variable leaks into later tests.
    unsetenv("PROCESS_RUNNER_TEST_KEPT");
    unsetenv("PROCESS_RUNNER_TEST_GONE");
    // canonical resolves links in the temporary path, since pwd reports the resolved directory
    // here.
    EXPECT_EQ(result.out, "kept set unset\n" + std::filesystem::canonical(dir).string() + "\n");
}

TEST(ProcessRunner, AProgramThatCannotRunExitsWithTheShellsStatus)
{
    // The outer braces build the command, the inner ones its argument list.
    const ProcessResult missing = runProcess({{"/nonexistent/program"}});
    EXPECT_EQ(missing.status, kExecFailedStatus);
    ProcessCommand badDirectory = shell("exit 0");
    // The script would exit with 0, so the failure status shows that it never ran in some other
    // directory.
    badDirectory.cwd = "/nonexistent";
    EXPECT_EQ(runProcess(badDirectory).status, kExecFailedStatus);
    // A name without a slash is looked up on PATH.
    EXPECT_EQ(runProcess({{"true"}}).status, 0);
}

TEST(ProcessRunner, ABackgroundProgramIsWaitedOnByItsOutputAndEndedBySignal)
{
    // The trailing sleep keeps the program alive even after its input ends, so a quick end can
    // only come from the signal.
    Process server(shell("echo 'listening on port 4242'; while read line; do echo \"echo: $line\"; done; sleep 600"));
    ASSERT_TRUE(server.started());
    // The wait returns the text of the first group, here the digits without "port ".
    EXPECT_EQ(server.waitForMatch(std::regex(R"(port (\d+))")), "4242");
    server.write("one\n");
    EXPECT_TRUE(server.waitFor("echo: one\n"));
    server.write("two\n");
    EXPECT_TRUE(server.waitFor("echo: two\n"));
    // What a wait consumed is not found again.
    EXPECT_FALSE(server.waitFor("echo: one\n", std::chrono::milliseconds(0)));
    const ProcessResult ended = server.finish(SIGTERM);
    EXPECT_EQ(ended.signal, SIGTERM);
    // A program ended by a signal has no exit status, so status is -1 and signal tells the cause.
    EXPECT_EQ(ended.status, -1);
    EXPECT_FALSE(ended.timedOut);
    // Waiting consumes text only for later waits; the result still holds the whole output from the
    // start.
    EXPECT_EQ(ended.out, "listening on port 4242\necho: one\necho: two\n");
    EXPECT_EQ(server.finish().signal, SIGTERM) << "a finished process answers the same";
}

TEST(ProcessRunner, WaitsEndWhenTheOutputEndsWithoutTheText)
{
    // The program ends at once, and both waits must then give up with their empty answers, false
    // and "", instead of waiting for more.
    Process quitter(shell("echo bye"));
    EXPECT_FALSE(quitter.waitFor("never printed"));
    EXPECT_EQ(quitter.waitForMatch(std::regex("never (printed)")), "");
    EXPECT_EQ(quitter.finish().status, 0);
}

TEST(ProcessRunner, TheGuardKillsTheWholeGroup)
{
    // The child's own child holds the output open: the end comes only when the group dies.
    ProcessCommand command = shell("sleep 600 & echo started; wait");
    // Far shorter than the 600 second sleep, so the guard and not the script ends the run.
    const auto guard = std::chrono::milliseconds(200);
    const ProcessResult result = runProcess(command, guard);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.signal, SIGKILL);
    EXPECT_EQ(result.out, "started\n");

    // Destroyed unfinished, likewise.
    pid_t grandchild = 0;
    {
        // $! is the pid of the background sleep, a grandchild of the test. The newline in the
        // pattern keeps a half-read pid from matching.
        Process left(shell("sleep 600 & echo $!; wait"));
        const std::string pid = left.waitForMatch(std::regex(R"((\d+)\n)"));
        ASSERT_FALSE(pid.empty());
        grandchild = static_cast<pid_t>(std::stol(pid));
    }
    // Reparented, it may linger as a zombie for a moment; it must no longer be asleep.
    const std::string state = "/proc/" + std::to_string(grandchild) + "/stat";
    // No entry means the process is gone and reaped, which passes. If it vanishes after this
    // check, cat prints nothing to out and the search below still finds nothing.
    if (std::filesystem::exists(state)) {
        ProcessResult stat = runProcess({{"cat", state}});
        // The state letter follows the name in parentheses: "123 (sleep) S 1" is a sleeping
        // process, while a zombie shows Z.
        EXPECT_EQ(stat.out.find(") S "), std::string::npos) << stat.out;
    }
}

TEST(ProcessRunner, AProgramDiesWithTheTestThatStartedIt)
{
    // Not close-on-exec: the program inherits the write end, and the read ends when it is gone.
    int held[2] = {-1, -1};
    ASSERT_EQ(pipe(held), 0);
    // The forked child plays the test that starts a program, so it can be killed without ending
    // the real one.
    const pid_t test = fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        close(held[0]);
        // exec replaces the shell with sleep, leaving one process that holds the inherited write
        // end.
        Process program(shell("echo started; exec sleep 600"));
        const char started = program.waitFor("started") ? 's' : 'x';
        // The byte tells the parent that the program is running. The child then pauses, so the
        // destructor of program does not run before the kill.
        if (write(held[1], &started, 1) == 1)
            pause();
        // Leaves without running destructors or exit handlers, so the copied test runner does not
        // go on in the child.
        _exit(1);
    }
    // The parent's own write end must go, or the read end would never see the end of the pipe.
    close(held[1]);
    char started = 0;
    EXPECT_EQ(read(held[0], &started, 1), 1);
    EXPECT_EQ(started, 's');
    // SIGKILL cannot be caught, so the child gets no chance to clean up and the program has to die
    // without its help.
    kill(test, SIGKILL);
    waitpid(test, nullptr, 0);
    pollfd end{held[0], POLLIN, 0};
    // Closing the last write end wakes poll even with nothing to read; a program still alive makes
    // it return 0 when the guard time runs out.
    ASSERT_EQ(poll(&end, 1, static_cast<int>(kProcessGuard.count())), 1) << "the program outlived the test";
    char more = 0;
    // Zero bytes mean end of file, so poll was woken by the closing and not by stray data.
    EXPECT_EQ(read(held[0], &more, 1), 0);
    close(held[0]);
}

TEST(ProcessRunner, APseudoTerminalCarriesInputAndOutput)
{
    ProcessCommand command = shell("test -t 0 && test -t 1 && echo on-a-terminal; read line; echo \"got $line\"");
    command.terminal = true;
    Process prompt(command);
    // The awaited texts leave out the newline, because a terminal usually turns it into a carriage
    // return and a newline.
    ASSERT_TRUE(prompt.waitFor("on-a-terminal"));
    prompt.write("typed\n");
    // The terminal may echo "typed" by itself, but "got typed" can only come from the script after
    // it has read the line.
    EXPECT_TRUE(prompt.waitFor("got typed"));
    EXPECT_EQ(prompt.finish().status, 0);
}

} // namespace
