// tarvix-host: runs libtarvix.so as the camera's main process does, on a simulated camera.
#include <csignal>
#include <iostream>
#include <unistd.h>

#include "BadInput.h"
#include "HostRun.h"
#include "Prompt.h"
#include "Tour.h"

namespace {

constexpr char kTourWord[] = "demo";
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

int runProgram(const Options& options)
{
    if (options.help) {
        writeFully(STDOUT_FILENO, helpText());
        return 0;
    }
    if (options.version) {
        writeFully(STDOUT_FILENO, std::string("tarvix-host ") + TARVIX_HOST_VERSION + ", scheme file layout version " +
                                      std::to_string(kSchemeLayoutVersion) + "\n");
        return 0;
    }
    if (!options.words.empty() && options.words.front() == kTourWord)
        return runTour(options);
    return runOnRoot(options.root.empty() ? preparedDefaultRoot() : checkedRoot(options.root), options);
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
