// The replay loop: light, one processor second, one worker cycle, then the scheme each
// controller holds; the clock moves on only when every worker has ended its cycle.
#include "DayReplay.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "ISensorController.h"
#include "IaCommands.h"
#include "SimCamera.h"
#include "SimulatedClock.h"

namespace {

constexpr int32_t kSecondsPerMinute = 60;
constexpr int32_t kSecondsPerHour = 3600;
constexpr int32_t kSecondsPerDay = 24 * kSecondsPerHour;
// Only a hung worker takes this long over one cycle; the first cycle may still be in the real
// one-second wait it began before the clock was simulated.
constexpr std::chrono::milliseconds kCycleGuard{30000};
constexpr int32_t kShortestDelay = 1; // the processor counts a shorter delay as one second
constexpr int kSchemeByTime = 1;
constexpr int kSchemeByDayNight = 2;

struct Watched {
    ReplayChannel channel;
    int processor; // the processor channel of camera channel N is N - 1
    int scheme;
    bool night;
    int32_t lastChange; // second of the replay, -1 before the first change
};

std::string stateName(bool night) { return night ? "night" : "day"; }

int currentScheme(const ReplayChannel& channel)
{
    int scheme = -1;
    channel.sensor.getParamScheme(scheme);
    return scheme;
}

bool nightNow(int processor)
{
    int32_t state = 0;
    ia_ioctrl_v2(processor, static_cast<ia_cmd_e>(iacmd::kDayNightState), IA_CMD_OPT_GET, &state);
    return state != 0;
}

std::string dayNightCause(const daynight::Change& change, int processor)
{
    const daynight::Settings settings = SimCamera::dayNightSettingsOf(processor);
    // As the processor counts it: a delay never applied is the factory one.
    const int32_t delay = std::max(settings.delaySeconds, kShortestDelay);
    switch (change.cause) {
    case daynight::Cause::Dark:
        return "reading " + std::to_string(change.reading) + " % below " + std::to_string(change.threshold) +
               " % for " + std::to_string(delay) + " s";
    case daynight::Cause::Bright:
        return "reading " + std::to_string(change.reading) + " % above " + std::to_string(change.threshold) +
               " % for " + std::to_string(delay) + " s" + (settings.infraredOn ? ", infrared light included" : "");
    case daynight::Cause::Timed: {
        const int32_t minute = change.night ? settings.nightFromMinute : settings.dayFromMinute;
        return "timed, " + stateName(change.night) + " from " + clockText(minute * kSecondsPerMinute).substr(0, 5);
    }
    default:
        return std::string("mode ") + (change.night ? "Night" : "Day");
    }
}

// The rule the worker switched by: the scheme mode of the scheme it left or entered.
std::string schemeCause(const ReplayChannel& channel, bool night)
{
    int mode = 0;
    channel.sensor.getParameter(KEY_SCHEME_MODE, mode);
    if (mode == kSchemeByDayNight)
        return "day/night state " + stateName(night);
    if (mode == kSchemeByTime)
        return "time window";
    return "scheme mode " + std::to_string(mode);
}

void noteChange(ReplayResult& result, Watched& watched, int32_t second)
{
    if (watched.lastChange >= 0) {
        const int32_t stay = second - watched.lastChange;
        result.shortestStay = result.shortestStay < 0 ? stay : std::min(result.shortestStay, stay);
    }
    watched.lastChange = second;
    ++result.switches;
}

std::vector<Watched> startStates(const std::vector<ReplayChannel>& channels, const ReplayPlan& plan,
                                 ReplayResult& result)
{
    std::vector<Watched> watched;
    for (const ReplayChannel& channel : channels) {
        const int processor = channel.number - 1;
        // A channel the processor does not have has no light to follow (its worker still cycles).
        if (processor < 0 || processor >= SimCamera::kProcessorChannels)
            continue;
        // The replay begins in the state the start's light calls for, as if it had been so a while.
        SimCamera::settleSceneLight(processor, plan.curve.percentAt(plan.startSecond));
        watched.push_back({channel, processor, currentScheme(channel), nightNow(processor), -1});
        result.start.emplace_back(channel.number, stateName(watched.back().night) + ", light " +
                               std::to_string(plan.curve.percentAt(plan.startSecond)) + " %, scheme " +
                               std::to_string(watched.back().scheme));
    }
    return watched;
}

// One simulated second: the light, the processor's decision, one worker cycle, the schemes.
bool replaySecond(std::vector<Watched>& watched, int workers, const ReplayPlan& plan, int32_t second,
                  ReplayResult& result)
{
    const int32_t now = plan.startSecond + second;
    const int32_t light = plan.curve.percentAt(now % kSecondsPerDay);
    for (Watched& one : watched)
        SimCamera::setSceneLight(one.processor, light);
    if (second % kSecondsPerMinute == 0)
        result.lightByMinute.push_back(light);
    const std::vector<daynight::Change> changes = SimCamera::stepScene(now % kSecondsPerDay);
    for (Watched& one : watched) {
        const daynight::Change& change = changes[static_cast<size_t>(one.processor)];
        if (change.changed) {
            one.night = change.night;
            result.events.push_back({second, one.channel.number, true, stateName(change.night),
                                     dayNightCause(change, one.processor)});
            noteChange(result, one, second);
        }
        (one.night ? result.nightSeconds : result.daySeconds) += 1;
    }
    SimulatedClock::advanceTo(now);
    if (!SimulatedClock::awaitWaiting(workers, kCycleGuard))
        return false;
    for (Watched& one : watched) {
        const int scheme = currentScheme(one.channel);
        if (scheme == one.scheme)
            continue;
        one.scheme = scheme;
        result.events.push_back(
            {second, one.channel.number, false, std::to_string(scheme), schemeCause(one.channel, one.night)});
    }
    return true;
}

// The simulated clock from construction to the end of the scope, however the replay ends.
class ClockRun {
public:
    explicit ClockRun(int32_t second) { SimulatedClock::start(second); }
    ~ClockRun() { SimulatedClock::stop(); }
    ClockRun(const ClockRun&) = delete;
    ClockRun& operator=(const ClockRun&) = delete;
};

} // namespace

std::string clockText(int64_t secondOfDay)
{
    const int64_t second = ((secondOfDay % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay;
    char text[sizeof "HH:MM:SS"];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(second / kSecondsPerHour),
                  static_cast<int>(second % kSecondsPerHour / kSecondsPerMinute),
                  static_cast<int>(second % kSecondsPerMinute));
    return text;
}

ReplayResult replayDay(const std::vector<ReplayChannel>& channels, const ReplayPlan& plan)
{
    ReplayResult result;
    ClockRun clock(plan.startSecond);
    std::vector<Watched> watched = startStates(channels, plan, result);
    const int workers = static_cast<int>(channels.size());
    // Every worker first ends the cycle it is in, so the replay's first second is a whole cycle.
    if (!SimulatedClock::awaitWaiting(workers, kCycleGuard)) {
        result.completed = false;
        return result;
    }
    for (int32_t second = 0; second < plan.seconds; ++second) {
        if (!replaySecond(watched, workers, plan, second, result)) {
            result.completed = false;
            break;
        }
    }
    return result;
}
