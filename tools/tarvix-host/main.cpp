// tarvix-host: runs libtarvix.so as the camera's main process does, on a simulated camera.
#include <algorithm>
#include <chrono>
#include <optional>
#include <csignal>
#include <iostream>
#include <thread>
#include <unistd.h>

#include "AttachClient.h"
#include "AttachServer.h"
#include "AttachedCall.h"
#include "BadInput.h"
#include "CommandTurn.h"
#include "DeviceLock.h"
#include "DeviceTree.h"
#include "HostRun.h"
#include "ManPage.h"
#include "ProgramOptions.h"
#include "Prompt.h"
#include "Tour.h"

namespace {

constexpr char kTourWord[] = "demo";
constexpr char kInitRootWord[] = "init-root";
constexpr char kServeWord[] = "serve";
constexpr char kProgramName[] = "tarvix-host";
// How often a client looks again at a root whose owner is starting or just went.
constexpr auto kOwnerPoll = std::chrono::milliseconds(10);
// The record layout of the scheme files this library writes into snsversion.cfg.
constexpr unsigned kSchemeLayoutVersion = 8;

std::vector<std::string> stdinLines()
{
    std::vector<std::string> lines;
    for (std::string line; std::getline(std::cin, line);)
        lines.push_back(line);
    return lines;
}

std::string commandLine(const Options& options)
{
    std::string line = kProgramName;
    for (const std::string& argument : options.arguments)
        line += " " + argument;
    return line;
}

// The prompt and the server are the running camera: they own the root and take attached calls.
bool ownsTheRoot(bool prompt, const std::vector<TypedCommand>& typed)
{
    return prompt || std::any_of(typed.begin(), typed.end(),
                                 [](const TypedCommand& command) { return command.words.front() == kServeWord; });
}

BadInput rootInUse(const std::string& root, const std::string& owner)
{
    return BadInput{"the device root " + root + " has a running camera (" + owner + ")",
                    "one running camera per device root: stop it first, or run the commands without serve and "
                    "the prompt, and they run on it"};
}

// The root is locked: runs the call on its running camera (the exit status), or, when the holder
// is a run that takes no calls or went, takes the lock (nothing). Throws BadInput for a run that
// would own the root.
std::optional<int> attachOrTake(DeviceLock& lock, const std::string& root, const Options& options,
                                const std::optional<std::vector<std::string>>& script, bool owns)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
    for (;;) {
        if (lock.tryTake())
            return std::nullopt;
        const std::optional<OwnerRecord> owner = lock.owner();
        if (owner && owns)
            throw rootInUse(root, describeOwner(*owner));
        if (owner && owner->socket.empty()) {
            // Runs of their own on one root go one after the other.
            lock.take();
            return std::nullopt;
        }
        if (owner) {
            if (const int connection = connectToOwner(owner->socket); connection >= 0)
                return runAttached(connection, attach::Call{options.arguments, script}, *owner);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            if (owns)
                throw rootInUse(root, "a tarvix-host that has not said which yet");
            writeFully(STDERR_FILENO, "tarvix-host: the running camera of " + root + " did not answer within " +
                                          std::to_string(kAnswerTimeoutMs / 1000) + " s\n");
            return kExitFailure;
        }
        std::this_thread::sleep_for(kOwnerPoll);
    }
}

// The run with the root's lock held: as the only camera on it, taking calls when it owns it.
int runOwned(DeviceLock& lock, const std::string& root, const Options& options,
             const std::vector<TypedCommand>& typed, bool prompt, bool owns)
{
    HostRun run(root, options);
    std::vector<Action> actions;
    if (!prompt)
        actions = checkCommands(typed, run.facts());
    std::optional<AttachServer> server;
    if (owns)
        server.emplace(socketPathFor(root), lock.recordPath());
    lock.announce(commandLine(options), server ? server->path() : "");
    Context& context = run.start();
    if (server) {
        const std::string owner = describeOwner({::getpid(), commandLine(options), server->path()});
        server->open([&run, &context, owner](const attach::Call& call, DivertedOutput& diverted) {
            return answerCall(run, context, call, diverted, owner);
        });
    }
    bool succeeded = true;
    if (prompt) {
        runPrompt(run, context, promptHistoryFile());
    } else {
        const CommandTurn turn;
        succeeded = HostRun::runActions(actions, context);
    }
    // Calls that came in time end first; later ones find the root free.
    server.reset();
    succeeded = run.finish() && succeeded;
    return succeeded || prompt ? 0 : kExitFailure;
}

// Commands come from the command line, else from a script on standard input, else the prompt.
// A root with a running camera runs them there.
int runOnRoot(const std::string& root, const Options& options)
{
    const bool prompt = options.words.empty() && ::isatty(STDIN_FILENO);
    std::optional<std::vector<std::string>> script;
    if (!prompt && options.words.empty())
        script = stdinLines();
    std::vector<TypedCommand> typed;
    if (!prompt)
        typed = script ? scriptCommands(*script) : splitArguments(options.words);
    const bool owns = ownsTheRoot(prompt, typed);
    DeviceLock lock(root);
    if (!lock.tryTake()) {
        if (const std::optional<int> status = attachOrTake(lock, root, options, script, owns))
            return *status;
    }
    return runOwned(lock, root, options, typed, prompt, owns);
}

// The root a run uses: the default one, the one given, or a fresh one where none is yet.
std::string rootOf(const Options& options)
{
    if (options.root.empty())
        return preparedDefaultRoot();
    const std::string root = checkedRoot(options.root);
    if (!root.empty())
        return root;
    const std::string made = copiedReferenceTree(options.root);
    writeFully(STDERR_FILENO, "tarvix-host: made the device root " + made + " as a copy of the reference tree\n");
    return made;
}

int initRoot(const Options& options)
{
    if (options.words.size() != 2 || !options.root.empty())
        throw BadInput{"init-root takes one directory", "init-root DIR, without --root"};
    const std::string& dir = options.words[1];
    if (!checkedRoot(dir).empty())
        throw BadInput{"init-root: " + dir + " is already there", "init-root with a directory that does not exist"};
    writeFully(STDOUT_FILENO, "init-root: " + copiedReferenceTree(dir) + "\n");
    return 0;
}

int runProgram(const Options& options)
{
    if (options.help) {
        writeFully(STDOUT_FILENO, helpText());
        return 0;
    }
    if (options.man) {
        writeFully(STDOUT_FILENO, manPage(TARVIX_HOST_VERSION));
        return 0;
    }
    if (options.version) {
        writeFully(STDOUT_FILENO, std::string("tarvix-host ") + TARVIX_HOST_VERSION + ", scheme file layout version " +
                                      std::to_string(kSchemeLayoutVersion) + "\n");
        return 0;
    }
    if (!options.words.empty() && options.words.front() == kTourWord)
        return runTour(options);
    if (!options.words.empty() && options.words.front() == kInitRootWord)
        return initRoot(options);
    return runOnRoot(rootOf(options), options);
}

} // namespace

int main(int argc, char** argv)
{
    // A reader that goes away ends the output, not the process before it shuts the controllers down.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return runProgram(parseOptions(std::vector<std::string>(argv + 1, argv + argc)));
    } catch (const BadInput& bad) {
        reportBadInput(bad);
        return kExitBadInput;
    } catch (const std::exception& error) {
        writeFully(STDERR_FILENO, std::string("tarvix-host: ") + error.what() + "\n");
        return kExitFailure;
    }
}
