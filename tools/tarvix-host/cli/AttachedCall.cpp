// The owner's side of an attached call.
#include "AttachedCall.h"

#include "BadInput.h"
#include "CommandTurn.h"
#include "ProgramOptions.h"
#include "ShownText.h"

namespace {

// Answers one call from another process on this process's controllers. answerCall wraps runCall
// and turns its exceptions into exit statuses; runCall parses the options, refuses those that
// would need another camera start, checks the commands and values, and then runs them. The call
// works on the owner's CheckFacts, so the force flag and the value checks have to be put back or
// cleared before the owner goes on.
std::string channelsText(const std::vector<int>& channels)
{
    return channels.size() > 1 ? "both" : std::to_string(channels.front());
}

// An option that shapes how a camera starts cannot change a running one: the call may repeat
// what it runs with, nothing else.
void refuseStartOptions(const HostRun& run, const Options& options, const std::string& owner)
{
    const Options& own = run.options();
    const auto refuse = [&owner](const std::string& given, const std::string& running) {
        throw BadInput{given + " is not what the running camera (" + owner + ") runs with",
                       running + ", or nothing, while it runs (stop it to start one otherwise)"};
    };
    // Compared with the setup in use and not with the owner's options, so a call may name a device
    // type the owner took by default.
    if (options.deviceType && *options.deviceType != run.setup().deviceType)
        refuse("--device-type " + std::to_string(*options.deviceType),
               "--device-type " + std::to_string(run.setup().deviceType));
    if (options.model && *options.model != run.setup().model)
        refuse("--model " + quoted(*options.model), "--model " + quoted(run.setup().model));
    // Both sides are optionals: when the owner has no detail, a given one differs from it and is
    // refused.
    if (options.detail && options.detail != own.detail)
        refuse("--detail " + quoted(*options.detail), own.detail ? "--detail " + quoted(*own.detail) : "no --detail");
    if (!options.console.empty() && options.console != own.console)
        refuse("--console " + quoted(options.console),
               own.console.empty() ? "no --console" : "--console " + quoted(own.console));
    // Just the extra wish is refused; a call without --verbose is fine on a verbose owner.
    if (options.verbose && !own.verbose)
        refuse("--verbose", "no --verbose");
    if (options.channels != own.channels)
        refuse("--channel " + channelsText(options.channels), "--channel " + channelsText(own.channels));
}

// The commands checked with the call's own --force, which their sets carry; the owner's stays.
std::vector<Action> checkedForCall(const std::vector<TypedCommand>& typed, CheckFacts& facts, bool force)
{
    // The destructor puts the owner's flag back also when checkCommands throws. own is filled from
    // facts.force here, so this must stand before the assignment below.
    struct ForceFor {
        CheckFacts& facts;
        bool own;
        ~ForceFor() { facts.force = own; }
    } restore{facts, facts.force};
    facts.force = force;
    return checkCommands(typed, facts);
}

int runCall(HostRun& run, Context& context, const attach::Call& call, DivertedOutput& diverted,
            const std::string& owner)
{
    const Options options = parseOptions(call.arguments);
    // Set before anything can write a result, so that the call's output has its form from the
    // first line.
    diverted.shape(resultFormOf(options), options.trace);
    refuseStartOptions(run, options, owner);
    const std::vector<TypedCommand> typed =
        call.script ? scriptCommands(*call.script) : splitArguments(options.words);
    // A quit in the call ends the call, not the running camera.
    Context own{context.session, context.camera, context.out, context.settings};
    // Lives until runCall is left, so it spans the checks, the actions and finishCall.
    const CommandTurn turn;
    try {
        const std::vector<Action> actions = checkedForCall(typed, run.facts(), options.force);
        run.checkValues(options.force);
        bool succeeded = HostRun::runActions(actions, own);
        // finishCall stands on the left of && so that it runs even when a command has failed.
        succeeded = run.finishCall(options) && succeeded;
        return succeeded ? 0 : kExitFailure;
    } catch (const BadInput&) {
        // The facts outlive the call; checks left from a refused call would otherwise meet the
        // owner's next commands.
        run.facts().valueChecks.clear();
        throw;
    }
}

} // namespace

int answerCall(HostRun& run, Context& context, const attach::Call& call, DivertedOutput& diverted,
               const std::string& owner)
{
    try {
        return runCall(run, context, call, diverted, owner);
    } catch (const BadInput& bad) {
        reportBadInput(bad);
        return kExitBadInput;
    } catch (const std::exception& error) {
        writeError(std::string("tarvix-host: ") + error.what() + "\n");
        return kExitFailure;
    }
}
