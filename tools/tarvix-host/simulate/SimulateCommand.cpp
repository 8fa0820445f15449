// simulate-day [--curve NAME|FILE] [--start HH:MM] [--hours N] [--with PAIRS] [--copy DIR]: the program runs
// itself on a copy of the device root, where the replay's controllers, processor and simulated
// clock are the only ones of their process; the camera's own root is only read.
#include "SimulateCommand.h"

#include <cstdlib>
#include <unistd.h>

#include "DayReplay.h"
#include "LightCurve.h"
#include "TextReader.h"
#include "Output.h"
#include "ReplayOnCopy.h"
#include "ReplayReport.h"
#include "SchemeFiles.h"
#include "Session.h"
#include "SimCamera.h"

namespace {

constexpr char kRootVariable[] = "TARVIX_ROOT";
constexpr char kDefaultCurve[] = "clear";
constexpr int32_t kMinHours = 1;
constexpr int32_t kMaxHours = 24; // event times are times of day: one day at most
constexpr int32_t kSecondsPerHour = 3600;
constexpr int32_t kSecondsPerMinute = 60;
constexpr int32_t kLastHour = 23;
constexpr int32_t kLastMinute = 59;
constexpr size_t kTimeLength = 5;
constexpr size_t kTimeColon = 2;
constexpr int kTwoChannels = 2;

struct Request {
    std::string curveWord = kDefaultCurve;
    std::vector<LightPoint> filePoints; // when the curve is a file
    int32_t startSecond = 0;
    int32_t hours = kMaxHours;
    std::string copyDir;
    std::string withPairs;          // set in the replay's current scheme before it starts
    std::vector<std::string> words; // the command's arguments as given
    u32 schemeSum = 0;              // the user schemes, whose unsaved values are named
};

int32_t startOf(const Args& args, const std::string& text)
{
    int32_t hour = -1;
    int32_t minute = -1;
    if (text.size() != kTimeLength || text[kTimeColon] != ':' || !parseInt(text.substr(0, kTimeColon), hour) ||
        !parseInt(text.substr(kTimeColon + 1), minute) || hour < 0 || hour > kLastHour || minute < 0 ||
        minute > kLastMinute)
        args.fail("\"" + text + "\" is not a start time HH:MM");
    return hour * kSecondsPerHour + minute * kSecondsPerMinute;
}

// Pairs to try in the replay, checked against the settings document as set's are.
std::string pairsOf(const Args& args, const std::string& text)
{
    args.pairs(text);
    return text;
}

void readCurve(const Args& args, Request& request)
{
    LightCurve curve("", {});
    if (builtInCurve(request.curveWord, curve))
        return;
    const std::string error = readCurveFile(request.curveWord, request.filePoints);
    if (!error.empty())
        args.fail("curve " + error + " (built-in curves: " + builtInCurveNames() + ")");
}

Request requestOf(const Args& args)
{
    Request request;
    for (size_t i = 0; i < args.count(); ++i)
        request.words.push_back(args.word(i, "argument"));
    for (size_t i = 0; i < args.count(); i += 2) {
        const std::string& option = args.word(i, "option");
        if (option != "--curve" && option != "--start" && option != "--hours" && option != "--with" &&
            option != "--copy")
            args.fail("\"" + option + "\" is not --curve, --start, --hours, --with or --copy");
        const std::string& value = args.word(i + 1, ("a value for " + option).c_str());
        if (option == "--curve")
            request.curveWord = value;
        else if (option == "--start")
            request.startSecond = startOf(args, value);
        else if (option == "--hours")
            request.hours = args.numberIn(i + 1, "hours", kMinHours, kMaxHours);
        else if (option == "--with")
            request.withPairs = pairsOf(args, value);
        else
            request.copyDir = value;
    }
    readCurve(args, request);
    return request;
}

LightCurve curveOf(const Request& request)
{
    LightCurve curve(request.curveWord, request.filePoints);
    builtInCurve(request.curveWord, curve);
    return curve;
}

// The values to try, in each controller's current scheme (not saved: the copy is thrown away).
bool applyWith(Context& context, const Request& request)
{
    if (request.withPairs.empty())
        return true;
    bool succeeded = true;
    for (const auto& channel : context.session.channels())
        succeeded = channel->sensor().setParameters(request.withPairs, true) == SNS_SUCCESS && succeeded;
    if (!succeeded)
        context.out.line("simulate-day: failed, the layer refused " + request.withPairs);
    return succeeded;
}

// On the copy: the replay itself.
bool replayHere(Context& context, const Request& request)
{
    if (!applyWith(context, request))
        return false;
    const LightCurve curve = curveOf(request);
    const ReplayPlan plan{curve, request.startSecond, request.hours * kSecondsPerHour};
    std::vector<ReplayChannel> channels;
    for (const auto& channel : context.session.channels())
        channels.push_back({channel->sensor(), channel->number()});
    const ReplayResult result = replayDay(channels, plan);
    printReplay(context.out, {request.curveWord, request.startSecond, request.hours,
                              context.session.channels().size() > 1},
                result);
    if (!result.completed)
        context.out.line("simulate-day: failed, a worker did not end its cycle");
    return result.completed;
}

// The program's own options that shape the replay's output.
std::vector<std::string> programOptions(Context& context)
{
    std::vector<std::string> argv;
    const auto& channels = context.session.channels();
    argv.push_back("--channel");
    argv.push_back(channels.size() == kTwoChannels ? "both" : std::to_string(channels.front()->number()));
    if (context.out.form() == ResultForm::json)
        argv.push_back("--json");
    if (context.camera.isTracing())
        argv.push_back("--trace");
    return argv;
}

// The copy holds what the files hold: a value set in this run and not flushed is not replayed.
void warnOfUnsaved(Context& context, u32 schemeSum)
{
    for (const auto& channel : context.session.channels()) {
        const UnsavedState state = currentUnsaved(channel->sensor(), channel->cameraId(), schemeSum);
        const size_t count = state.keys.size();
        if (count > 0)
            writeError("simulate-day: replays the saved settings; " + std::to_string(count) +
                       (count == 1 ? " setting" : " settings") + " of scheme " + std::to_string(state.scheme) +
                       " not saved (flush saves them)\n");
    }
}

bool replayOnACopy(Context& context, const Request& request)
{
    warnOfUnsaved(context, request.schemeSum);
    const char* root = std::getenv(kRootVariable);
    std::string results;
    std::string error;
    const bool replayed =
        replayOnCopy(root ? root : "", request.copyDir, programOptions(context), request.words, results, error);
    context.out.relay(results);
    if (replayed)
        return true;
    context.out.line("simulate-day: failed, " + error);
    return false;
}

} // namespace

Action parseSimulateDay(const Args& args)
{
    Request request = requestOf(args);
    request.schemeSum = args.facts().schemeSum;
    return [request](Context& context) {
        if (onReplayCopy())
            return replayHere(context, request);
        return replayOnACopy(context, request);
    };
}

namespace {

const std::vector<CommandRow> kCommands = {
    {"simulate-day", "[--curve NAME|FILE] [--start HH:MM] [--hours N] [--with PAIRS] [--copy DIR]", "",
     "replays a day of light on a copy of the root: day/night changes, scheme switches, summary", parseSimulateDay},
};

} // namespace

const std::vector<CommandRow>& simulateCommandRows() { return kCommands; }
