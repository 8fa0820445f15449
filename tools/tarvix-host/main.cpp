// tarvix-host: runs libtarvix.so as the camera's main process does, on a simulated camera.
#include <csignal>
#include <iostream>
#include <unistd.h>

#include "BadInput.h"
#include "DeviceTree.h"
#include "HostRun.h"
#include "ManPage.h"
#include "ProgramOptions.h"
#include "Prompt.h"
#include "Tour.h"

namespace {

constexpr char kTourWord[] = "demo";
constexpr char kInitRootWord[] = "init-root";
// The record layout of the scheme files this library writes into snsversion.cfg.
constexpr unsigned kSchemeLayoutVersion = 8;

std::vector<std::string> stdinLines()
{
    std::vector<std::string> lines;
    for (std::string line; std::getline(std::cin, line);)
        lines.push_back(line);
    return lines;
}

// Commands come from the command line, else from a script on standard input, else the prompt.
int runOnRoot(const std::string& root, const Options& options)
{
    const bool prompt = options.words.empty() && ::isatty(STDIN_FILENO);
    HostRun run(root, options);
    std::vector<Action> actions;
    if (!prompt) {
        const std::vector<TypedCommand> typed =
            options.words.empty() ? scriptCommands(stdinLines()) : splitArguments(options.words);
        actions = checkCommands(typed, run.facts());
    }
    Context& context = run.start();
    bool succeeded = true;
    if (prompt)
        runPrompt(run, context, promptHistoryFile());
    else
        succeeded = HostRun::runActions(actions, context);
    succeeded = run.finish() && succeeded;
    return succeeded || prompt ? 0 : kExitFailure;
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
    if (!checkedRoot(dir).empty() && !isEmptyDirectory(dir))
        throw BadInput{"init-root: " + dir + " is already there and not empty",
                       "init-root with a new or an empty directory"};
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
        const Options options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
        reportErrorsAsJson(options.json);
        return runProgram(options);
    } catch (const BadInput& bad) {
        reportBadInput(bad);
        return kExitBadInput;
    } catch (const std::exception& error) {
        reportError(error.what());
        return kExitFailure;
    }
}
