// The program run on a replay's copy: the copy made, the program spawned on it with a variable
// that names the copy, waited for, and the copy removed unless it is to be kept.
#include "ReplayOnCopy.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "Output.h"
#include "RootCopy.h"

extern char** environ;

namespace {

constexpr char kRootVariable[] = "TARVIX_ROOT";
// Set for the program run on the copy: the root it runs on is the replay's own copy.
constexpr char kReplayRootVariable[] = "TARVIX_HOST_REPLAY_ROOT";
constexpr char kSelf[] = "/proc/self/exe";
constexpr char kProgramName[] = "tarvix-host";
constexpr char kCommand[] = "simulate-day";
// The run on the copy's standard error: shown only when it fails (a run that succeeds says only
// that the copy's replayed schemes are not saved, which they need not be).
constexpr char kReplayErrors[] = "/replay-errors.log";
// The run on the copy writes its results here, for the caller to pass on where its own go (an
// attached call's go to its caller, not to the running camera's output).
constexpr char kReplayResults[] = "/replay-results.txt";

std::vector<std::string> environmentFor(const std::string& copy)
{
    std::vector<std::string> env;
    const std::string prefix = std::string(kReplayRootVariable) + "=";
    for (char** entry = environ; *entry; ++entry) {
        if (std::string(*entry).rfind(prefix, 0) != 0)
            env.push_back(*entry);
    }
    env.push_back(prefix + copy);
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> list;
    for (std::string& text : texts)
        list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

std::string fileText(const std::string& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

bool runOnCopy(const std::string& copy, std::vector<std::string> args, std::string& results, std::string& error)
{
    std::vector<std::string> env = environmentFor(copy);
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);
    const std::string errors = copy + kReplayErrors;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string resultsFile = copy + kReplayResults;
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, resultsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, kSelf, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        error = "the replay could not be started";
        return false;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    results = fileText(resultsFile);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    writeError(fileText(errors));
    error = "the replay on the copy did not end well";
    return false;
}

} // namespace

bool replayOnCopy(const std::string& root, const std::string& copyDir, const std::vector<std::string>& programOptions,
                  const std::vector<std::string>& words, std::string& results, std::string& error)
{
    const std::string copy = copyRoot(root, copyDir, error);
    if (copy.empty())
        return false;
    std::vector<std::string> args = {kProgramName, "--root", copy};
    args.insert(args.end(), programOptions.begin(), programOptions.end());
    args.push_back(kCommand);
    args.insert(args.end(), words.begin(), words.end());
    const bool succeeded = runOnCopy(copy, args, results, error);
    if (copyDir.empty())
        removeCopy(copy);
    return succeeded;
}

bool onReplayCopy()
{
    const char* copy = std::getenv(kReplayRootVariable);
    const char* root = std::getenv(kRootVariable);
    return copy && root && std::string(copy) == root;
}
