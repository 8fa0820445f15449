// Simulated image-signal processor: per-channel state behind ia_ioctrl_v2, and its test controls.
#include "SimIsp.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <mutex>

namespace {

using simisp::Call;
using simisp::Change;

constexpr int kFailure = -1;
constexpr int kSuccess = 0;

using namespace iacmd;

constexpr int32_t kPowerOnFrameRate = 25;
constexpr int32_t kDay = 0;
constexpr const char* kPowerOnVersion = "SIM-ISP V1.0.0 build 2026-12-01";
// The commands reported as dynamic until setDynamicCommands replaces them. Each of the four has a
// range rule in rangeOf; a command added to the list without a rule or a fixed range there has no
// range to report.
constexpr u32 kDefaultDynamicCommands[] = {kMaxShutter, kFixShutter, kIrisPosition, kAfNearLimit};

// Lens motors: zoom runs from the wide end (1x) to the tele end (16x) in sixteenths of its
// travel; focus runs over 0..4096 in steps of 64, starting in the middle.
constexpr int32_t kZoomWide = 16384;
constexpr int32_t kZoomTele = 31424;
constexpr int32_t kZoomStepsPerTravel = 16;
// The division is exact: (31424 - 16384) / 16 = 940, so sixteen steps from the wide end land on
// the tele end itself.
constexpr int32_t kZoomStep = (kZoomTele - kZoomWide) / kZoomStepsPerTravel;
constexpr int32_t kFocusNearest = 0;
constexpr int32_t kFocusFarthest = 4096;
constexpr int32_t kFocusStep = 64;
constexpr int32_t kPowerOnFocus = kFocusFarthest / 2;

// Shutter indices (49 max shutter, 50 fix shutter) count from the fastest exposure; the slowest
// steps, longer than one frame, drop off the end as the frame rate rises. The first row whose
// maxFps is not below the frame rate applies; faster rates use the last row. The default is
// the index of the 1/fps exposure.
struct ShutterRule {
    int32_t maxFps;
    int32_t lastIndex;
    int32_t defaultIndex;
};
// Rows must stay in rising order of maxFps, because shutterRange takes the first that fits. At 25
// fps the indices 0 to 17 are allowed, at 26 fps already the second row's 0 to 16.
constexpr ShutterRule kShutterRules[] = {{25, 17, 6}, {30, 16, 5}, {60, 14, 4}};

// Iris positions and AF near limits (metres) do not depend on the frame rate.
constexpr int32_t kIrisPositions[] = {0, 1, 2, 3, 4, 5};
constexpr int32_t kIrisDefault = 0;
constexpr int32_t kAfNearLimits[] = {1, 2, 3, 5, 10};
// One of the listed distances, not a position in the list.
constexpr int32_t kAfNearLimitDefault = 1;

constexpr int32_t kListedValues = 0; // attr_type: the allowed values are listed in item

// Everything one channel remembers, guarded by the processor's lock. Held values should be written
// through hold(), which notes the change; the other fields are settings of the simulation and are
// changed without telling observers.
struct ChannelState {
    std::map<u32, int32_t> values;
    // Values changed by the call or control running now, told once the lock is released.
    std::vector<std::pair<u32, int32_t>> changed;
    // Decides which commands rangeOf gives a built-in range, even while a raw list is what gets
    // reported.
    std::vector<u32> dynamicCommands;
    bool hasRawCommandList = false;
    // Reported as it stands while hasRawCommandList is set, so a list that dynamicCommands could
    // not produce can be returned, its count included.
    ia_dynamic_params_cmds_st rawCommandList{};
    // Ranges set from outside. They win over the built-in rules and also give a range to commands
    // that are not dynamic.
    std::map<u32, ia_dynamic_params_attr_st> fixedRanges;
    std::map<u32, int32_t> execStatus;
    sensor_check_st sensorCheck{};
    std::string versionText;
    int32_t light = simisp::kDayLight;
    daynight::State dayNight;
};

// A rule that makes matching calls fail with result once skip of them have gone through; seen
// counts the matching calls so far.
struct Failure {
    int channel;
    u32 cmd;
    int opt;
    int result;
    int skip;
    int seen;
};

// Writes the values directly instead of through hold(), so the new state starts with no noted
// changes and putting it in place tells observers nothing. The frame rate set here is never erased
// later, and rangeOf depends on finding it.
ChannelState powerOnChannel()
{
    ChannelState state;
    state.values[simisp::kCmdFrameRate] = kPowerOnFrameRate;
    state.values[simisp::kCmdDayNight] = kDay;
    state.values[kZoomPosition] = kZoomWide;
    state.values[kFocusPosition] = kPowerOnFocus;
    state.dynamicCommands.assign(std::begin(kDefaultDynamicCommands), std::end(kDefaultDynamicCommands));
    state.versionText = kPowerOnVersion;
    return state;
}

struct Processor {
    Processor() { channels.fill(powerOnChannel()); }

    std::mutex mutex;
    std::array<ChannelState, simisp::kChannels> channels;
    // One counter per channel, moved on once for each call or control that changed held values,
    // however many it changed, and by reset. It is not set back to zero, so a reader comparing
    // versions also notices a reset.
    std::array<uint64_t, simisp::kChannels> versions{};
    std::vector<Failure> failures;
    std::vector<Call> log;
    // Gives the second of the day; while empty, the time counts as 0. It is run with the
    // processor's lock held, so it must not call the functions here that take that lock.
    std::function<int32_t()> clock;
};

// Built on first use, which the language makes safe between threads, so no caller depends on the
// order in which static objects are set up.
Processor& processor()
{
    static Processor instance;
    return instance;
}

// A registered observer and the deliveries to it in progress.
struct ObserverEntry {
    simisp::ObserverId id;
    simisp::Observer observer;
    // Deliveries open now, over all threads; guarded by the lock in Observers, like registered.
    int running;
    bool registered;
};

// Apart from the processor's lock, so that an observer may call back into the processor.
struct Observers {
    std::mutex mutex;
    std::condition_variable idle;
    std::list<std::shared_ptr<ObserverEntry>> entries;
    // Starts at 1, which leaves 0 free to mean that no observer is in the slot.
    simisp::ObserverId nextId = 1;
    simisp::ObserverId slotId = 0; // setObserver's
};

Observers& observers()
{
    static Observers instance;
    return instance;
}

// The deliveries this thread is inside of, so that an observer removing itself does not wait
// for its own return.
thread_local std::vector<const ObserverEntry*> t_delivering;

// Holds a delivery to one observer open, unless it was removed meanwhile; the last one to close
// wakes a waiting removal.
class Delivery {
public:
    explicit Delivery(std::shared_ptr<ObserverEntry> entry) : m_entry(std::move(entry))
    {
        Observers& all = observers();
        std::lock_guard<std::mutex> lock(all.mutex);
        // The entry comes from a copy of the list, so it may have been removed since that copy was
        // made.
        m_bOpen = m_entry->registered;
        if (!m_bOpen)
            return;
        // Counted under the same lock under which removal clears registered. Either the removal
        // finds this delivery counted, or the delivery finds the observer gone; there is no gap
        // between the two.
        ++m_entry->running;
        t_delivering.push_back(m_entry.get());
    }
    ~Delivery()
    {
        if (!m_bOpen)
            return;
        // Deliveries on one thread nest, so the last one opened is the first to close and the back
        // of the list is this one. A delivery that never opened added nothing and has returned
        // above.
        t_delivering.pop_back();
        Observers& all = observers();
        std::lock_guard<std::mutex> lock(all.mutex);
        if (--m_entry->running == 0)
            all.idle.notify_all();
    }
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

    bool open() const { return m_bOpen; }
    const simisp::Observer& observer() const { return m_entry->observer; }

private:
    std::shared_ptr<ObserverEntry> m_entry;
    bool m_bOpen = false;
};

// Returns a copy, so that observers can be added or removed while a delivery goes through it. The
// shared pointers keep a removed entry alive until the copy is gone.
std::vector<std::shared_ptr<ObserverEntry>> registeredObservers()
{
    Observers& all = observers();
    std::lock_guard<std::mutex> lock(all.mutex);
    return {all.entries.begin(), all.entries.end()};
}

// Tells every observer of a call (when there was one) and of the changes it made, on this
// thread and with no lock held.
void deliver(const Call* call, const std::vector<Change>& changes)
{
    // An observer added during the loop is not in the copy and first hears of the next call or
    // change. One removed during the loop is skipped by the open() test.
    for (auto& entry : registeredObservers()) {
        const Delivery delivery(std::move(entry));
        if (!delivery.open())
            continue;
        // The call is told before its changes, and either callback may be empty.
        if (call && delivery.observer().onCall)
            delivery.observer().onCall(*call);
        if (delivery.observer().onChange) {
            for (const Change& change : changes)
                delivery.observer().onChange(change);
        }
    }
}

// Stores a held value, noting it for the observers when it differs from what was held.
void hold(ChannelState& state, u32 cmd, int32_t value)
{
    // A command not held before counts as changed even when the value is 0, which is also what
    // reading an unheld command gives. Storing an equal value again notes nothing, so the version
    // stays as it is.
    const auto held = state.values.try_emplace(cmd, value);
    if (!held.second && held.first->second == value)
        return;
    held.first->second = value;
    state.changed.emplace_back(cmd, value);
}

// With the processor's lock held: the channel's noted changes, its version moved on for them.
std::vector<Change> takeChanges(Processor& isp, int channel)
{
    std::vector<Change> changes;
    if (channel < 0 || channel >= simisp::kChannels)
        return changes;
    ChannelState& state = isp.channels[static_cast<size_t>(channel)];
    // Changes keep the order in which they were made. A command changed twice in one call appears
    // twice, each time with the value it had then.
    for (const auto& changed : state.changed)
        changes.push_back(Change{channel, changed.first, changed.second});
    // Emptied before the lock is released, so the next call or control cannot report these changes
    // again.
    state.changed.clear();
    if (!changes.empty())
        ++isp.versions[static_cast<size_t>(channel)];
    return changes;
}

ChannelState* channelAt(Processor& isp, int channel)
{
    if (channel < 0 || channel >= simisp::kChannels)
        return nullptr;
    return &isp.channels[static_cast<size_t>(channel)];
}

// Copies bytes, so the caller's buffer needs no particular alignment or type, but it must hold at
// least four bytes.
int32_t readWord(const void* data)
{
    int32_t word = 0;
    std::memcpy(&word, data, sizeof(word));
    return word;
}

void writeWord(void* data, int32_t word) { std::memcpy(data, &word, sizeof(word)); }

template <typename Values>
ia_dynamic_params_attr_st listedRange(int32_t defaultValue, const Values& allowed)
{
    ia_dynamic_params_attr_st range{};
    range.attr_type = kListedValues;
    range.default_value = defaultValue;
    for (int32_t value : allowed) {
        // Values beyond the record's fixed capacity are dropped, and the order of the rest is
        // kept.
        if (range.items_cnt == IA_DYNAMIC_ITEMS_MAX)
            break;
        range.item[range.items_cnt++] = value;
    }
    return range;
}

ia_dynamic_params_attr_st shutterRange(int32_t fps)
{
    // Starts from the last row, which stays in force when no row fits. At 30 fps the second row
    // gives indices 0 to 16 with default 5; at 120 fps none fits and the last gives 0 to 14 with
    // default 4.
    const ShutterRule* rule = &kShutterRules[std::size(kShutterRules) - 1];
    for (const ShutterRule& row : kShutterRules) {
        if (fps <= row.maxFps) {
            rule = &row;
            break;
        }
    }
    std::vector<int32_t> indices;
    for (int32_t index = 0; index <= rule->lastIndex; ++index)
        indices.push_back(index);
    return listedRange(rule->defaultIndex, indices);
}

bool isDynamic(const ChannelState& state, u32 cmd)
{
    return std::find(state.dynamicCommands.begin(), state.dynamicCommands.end(), cmd) != state.dynamicCommands.end();
}

// The range reported for cmd: a fixed one first, else the rule of a dynamic command.
bool rangeOf(const ChannelState& state, u32 cmd, ia_dynamic_params_attr_st& range)
{
    // Looked up before the dynamic test, so a fixed range also works for a command that is not in
    // the dynamic list.
    const auto fixed = state.fixedRanges.find(cmd);
    if (fixed != state.fixedRanges.end()) {
        range = fixed->second;
        return true;
    }
    if (!isDynamic(state, cmd))
        return false;
    switch (cmd) {
    case kMaxShutter:
    case kFixShutter:
        // Worked out at each request, so the allowed indices follow the frame rate held at that
        // moment.
        range = shutterRange(state.values.at(simisp::kCmdFrameRate));
        return true;
    case kIrisPosition:
        range = listedRange(kIrisDefault, kIrisPositions);
        return true;
    case kAfNearLimit:
        range = listedRange(kAfNearLimitDefault, kAfNearLimits);
        return true;
    default:
        return false;
    }
}

// Nearest allowed value, the lower one on a tie; value itself when nothing is allowed.
int32_t nearestAllowed(const ia_dynamic_params_attr_st& range, int32_t value)
{
    // A raw range may claim more items than the record has room for; the cap keeps the loop inside
    // the array.
    const u32 count = std::min<u32>(range.items_cnt, IA_DYNAMIC_ITEMS_MAX);
    int32_t best = value;
    long long bestDistance = -1;
    for (u32 i = 0; i < count; ++i) {
        const int32_t candidate = range.item[i];
        // Taken in 64 bits, because the distance between two 32-bit values can be too large for
        // 32.
        const long long distance = std::llabs(static_cast<long long>(candidate) - value);
        // The list need not be sorted, hence the explicit tie rule. With 1, 2, 3, 5, 10 allowed
        // and 4 asked for, 3 and 5 are both at distance 1 and 3 is kept; -1 marks that nothing has
        // been compared yet.
        if (bestDistance < 0 || distance < bestDistance || (distance == bestDistance && candidate < best)) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

bool isAllowed(const ia_dynamic_params_attr_st& range, int32_t value)
{
    const u32 count = std::min<u32>(range.items_cnt, IA_DYNAMIC_ITEMS_MAX);
    return std::find(range.item, range.item + count, value) != range.item + count;
}

// A real processor refuses a value outside the range it reports and keeps the one it had. The
// iris command also carries the lens's motor positions, which its reported range does not list.
int storeInRange(ChannelState& state, u32 cmd, int32_t value)
{
    ia_dynamic_params_attr_st range{};
    // A command without a range takes any value, while a range with no items refuses every value.
    // At 25 fps a max shutter of 17 is stored; at 30 fps, where the indices end at 16, the same
    // value is refused and the held one stays.
    if (cmd != kIrisPosition && rangeOf(state, cmd, range) && !isAllowed(range, value))
        return kFailure;
    hold(state, cmd, value);
    return kSuccess;
}

void stepValue(ChannelState& state, u32 cmd, int32_t step, int32_t lowest, int32_t highest)
{
    // Added in 64 bits so that the sum cannot overflow before it is clamped. Zooming in from 30484
    // gives 31424, the tele end; one more step gives 32364, is clamped back to 31424, and hold()
    // then sees no change.
    const long long moved = static_cast<long long>(state.values[cmd]) + step;
    hold(state, cmd, static_cast<int32_t>(std::clamp<long long>(moved, lowest, highest)));
}

// Commands whose data is a record or whose effect is more than storing the value.
int getDynamicCommands(ChannelState& state, void* data)
{
    ia_dynamic_params_cmds_st list{};
    if (state.hasRawCommandList) {
        list = state.rawCommandList;
    } else {
        for (u32 cmd : state.dynamicCommands) {
            // The reported list stops at the record's capacity, though isDynamic still knows the
            // commands left out.
            if (list.cmd_cnt == IA_DYNAMIC_CMDS_MAX)
                break;
            list.cmd_list[list.cmd_cnt++] = cmd;
        }
    }
    std::memcpy(data, &list, sizeof(list));
    return kSuccess;
}

// Writes the answer field alone; the rest of the caller's record stays as it was.
int getSensorCheck(ChannelState& state, void* data)
{
    static_cast<sensor_check_st*>(data)->answer = state.sensorCheck.answer;
    return kSuccess;
}

// Stores the request and leaves the answer alone, since that is set only by setSensorCheckAnswer
// and reset.
int setSensorCheck(ChannelState& state, void* data)
{
    const sensor_check_st* request = static_cast<const sensor_check_st*>(data);
    state.sensorCheck.a = request->a;
    state.sensorCheck.b = request->b;
    state.sensorCheck.c = request->c;
    return kSuccess;
}

// Serves all three threshold commands: whichever is sent, the data is the whole record and all
// three values are stored. They do not pass through the range check of storeInRange.
int setDayNightThresholds(ChannelState& state, void* data)
{
    const dn_thr_st* thresholds = static_cast<const dn_thr_st*>(data);
    hold(state, kDayToNightThreshold, static_cast<int32_t>(thresholds->d2n_thr));
    hold(state, kNightToDayThreshold, static_cast<int32_t>(thresholds->n2d_thr));
    hold(state, kDayNightSensitivity, static_cast<int32_t>(thresholds->dn_sensitivity));
    return kSuccess;
}

// Like the thresholds, any one of the four time commands carries the full record and sets all four
// values. Observers hear only of those that differ from what was held.
int setDayNightTimes(ChannelState& state, void* data)
{
    const dn_time_st* times = static_cast<const dn_time_st*>(data);
    hold(state, kDayToNightHour, static_cast<int32_t>(times->d2n_hour));
    hold(state, kDayToNightMinute, static_cast<int32_t>(times->d2n_min));
    hold(state, kNightToDayHour, static_cast<int32_t>(times->n2d_hour));
    hold(state, kNightToDayMinute, static_cast<int32_t>(times->n2d_min));
    return kSuccess;
}

// The caller's buffer holds kVersionBufferSize bytes; the terminator goes in only when it fits.
int getVersion(ChannelState& state, void* data)
{
    // Counts the terminator: a text of three characters copies four bytes. A text that fills the
    // buffer or exceeds it is cut at the buffer's size and arrives without a terminator.
    const size_t length = std::min(state.versionText.size() + 1, simisp::kVersionBufferSize);
    std::memcpy(data, state.versionText.c_str(), length);
    return kSuccess;
}

int zoomIn(ChannelState& state, void*)
{
    stepValue(state, kZoomPosition, kZoomStep, kZoomWide, kZoomTele);
    return kSuccess;
}

int zoomOut(ChannelState& state, void*)
{
    stepValue(state, kZoomPosition, -kZoomStep, kZoomWide, kZoomTele);
    return kSuccess;
}

int focusNear(ChannelState& state, void*)
{
    stepValue(state, kFocusPosition, -kFocusStep, kFocusNearest, kFocusFarthest);
    return kSuccess;
}

int focusFar(ChannelState& state, void*)
{
    stepValue(state, kFocusPosition, kFocusStep, kFocusNearest, kFocusFarthest);
    return kSuccess;
}

// Declared ahead because the day and night handlers need it; the definition follows further down,
// in the same unnamed namespace.
int32_t secondOfDayNow();

// The state the held values call for now; an Auto state stays as the scene left it.
void decideDayNight(ChannelState& state, int32_t secondOfDay)
{
    const daynight::Settings settings = daynight::settingsFrom(state.values);
    // Kept in dayNight in every mode, while the held word below is written only outside Auto. In
    // Auto the word changes through takeChange or when it is set directly.
    state.dayNight.night = daynight::stateFor(settings, state.dayNight, secondOfDay);
    if (settings.mode != daynight::Mode::Auto)
        hold(state, simisp::kCmdDayNight, state.dayNight.night ? 1 : 0);
}

// Reading may change the held state: outside Auto the decision is made again for the present time,
// and a new result reaches the observers as a change made by this call.
int getDayNightState(ChannelState& state, void* data)
{
    decideDayNight(state, secondOfDayNow());
    writeWord(data, state.values[simisp::kCmdDayNight]);
    return kSuccess;
}

// Applies a decision's change to the held state word.
void takeChange(ChannelState& state, const daynight::Change& change)
{
    // Without a change the held word stays untouched, even if it was set by hand to something
    // other than the decision's state.
    if (change.changed)
        hold(state, simisp::kCmdDayNight, change.night ? 1 : 0);
}

struct SpecialCommand {
    u32 cmd;
    int opt;
    int (*handle)(ChannelState&, void*);
};

// A pair of command and option found here bypasses the general handling. Pairs not listed fall
// through to it: setting a threshold takes a whole record, for example, while getting one returns
// a single held word.
constexpr SpecialCommand kSpecialCommands[] = {
    {IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, getDynamicCommands},
    {IA_CMD_SENSOR_CHECK, IA_CMD_OPT_GET, getSensorCheck},
    {IA_CMD_SENSOR_CHECK, IA_CMD_OPT_SET, setSensorCheck},
    {kDayToNightThreshold, IA_CMD_OPT_SET, setDayNightThresholds},
    {kNightToDayThreshold, IA_CMD_OPT_SET, setDayNightThresholds},
    {kDayNightSensitivity, IA_CMD_OPT_SET, setDayNightThresholds},
    {kDayToNightHour, IA_CMD_OPT_SET, setDayNightTimes},
    {kDayToNightMinute, IA_CMD_OPT_SET, setDayNightTimes},
    {kNightToDayHour, IA_CMD_OPT_SET, setDayNightTimes},
    {kNightToDayMinute, IA_CMD_OPT_SET, setDayNightTimes},
    {simisp::kCmdVersion, IA_CMD_OPT_GET, getVersion},
    {simisp::kCmdDayNight, IA_CMD_OPT_GET, getDayNightState},
    {kZoomIn, IA_CMD_OPT_SET, zoomIn},
    {kZoomOut, IA_CMD_OPT_SET, zoomOut},
    {kFocusNear, IA_CMD_OPT_SET, focusNear},
    {kFocusFar, IA_CMD_OPT_SET, focusFar},
};

int handleOption(ChannelState& state, u32 cmd, int opt, void* data)
{
    for (const SpecialCommand& special : kSpecialCommands) {
        if (special.cmd == cmd && special.opt == opt)
            return special.handle(state, data);
    }
    ia_dynamic_params_attr_st range{};
    switch (opt) {
    case IA_CMD_OPT_SET:
        return storeInRange(state, cmd, readWord(data));
    case IA_CMD_OPT_GET:
        // A command that was never set reads as 0 and still succeeds, so the caller cannot tell it
        // from a held 0.
        writeWord(data, state.values.count(cmd) ? state.values.at(cmd) : 0);
        return kSuccess;
    // Fails without writing to the caller's record when the command has no range.
    case IA_CMD_OPT_GET_PARAM_RNAGE:
        if (!rangeOf(state, cmd, range))
            return kFailure;
        std::memcpy(data, &range, sizeof(range));
        return kSuccess;
    // Changes the caller's word and not the held value. Without a range the word is left as it is
    // and the call still succeeds.
    case IA_CMD_OPT_CORRECT_PARAM:
        if (rangeOf(state, cmd, range))
            writeWord(data, nearestAllowed(range, readWord(data)));
        return kSuccess;
    case IA_CMD_OPT_GET_EXEC_STATUS:
        writeWord(data, state.execStatus.count(cmd) ? state.execStatus.at(cmd) : 0);
        return kSuccess;
    default:
        return kFailure;
    }
}

bool matches(const Failure& failure, int channel, u32 cmd, int opt)
{
    return failure.cmd == cmd && (failure.channel == simisp::kAnyChannel || failure.channel == channel) &&
           (failure.opt == simisp::kAnyOption || failure.opt == opt);
}

// The first registered rule that matches counts the call and decides whether it fails.
bool failureFor(Processor& isp, int channel, u32 cmd, int opt, int& result)
{
    // Rules are tried in the order they were added, and the first match settles the call even when
    // it lets it through; later rules then neither count it nor fail it.
    for (Failure& failure : isp.failures) {
        if (!matches(failure, channel, cmd, opt))
            continue;
        // With skip 2, the first two matching calls find seen at 0 and 1 and pass; the third finds
        // 2 and fails, as do those after it.
        if (failure.seen++ < failure.skip)
            return false;
        result = failure.result;
        return true;
    }
    return false;
}

int handleCall(Processor& isp, int channel, u32 cmd, int opt, void* data)
{
    ChannelState* state = channelAt(isp, channel);
    if (!state)
        return kFailure;
    int result = kFailure;
    // Tested before the data pointer, so a forced result is returned, and the call counted, even
    // when data is null. A call to an unknown channel never reaches the rules.
    if (failureFor(isp, channel, cmd, opt, result))
        return result;
    if (!data)
        return kFailure;
    return handleOption(*state, cmd, opt, data);
}

} // namespace

namespace {

// The data pointer of the call being told to observers on this thread, null when there is none.
// Being per thread, it cannot be mixed up with a call made elsewhere at the same time.
thread_local const void* g_observedData = nullptr;

} // namespace

extern "C" int ia_ioctrl_v2(int channel, ia_cmd_e ia_cmd, int opt, void* data)
{
    Processor& isp = processor();
    Call call{channel, static_cast<u32>(ia_cmd), opt, 0, kFailure};
    std::vector<Change> changes;
    {
        std::lock_guard<std::mutex> lock(isp.mutex);
        call.result = handleCall(isp, channel, call.cmd, opt, data);
        // Read after the handling, so the log shows the word as the caller will find it: the
        // answer of a get, the corrected value of a correction. A null pointer is logged as 0.
        call.value = data ? readWord(data) : 0;
        // Failed calls are logged too, with the result they returned.
        isp.log.push_back(call);
        // Taken under the same lock as the call itself, so the changes told are this call's own
        // and not another thread's.
        changes = takeChanges(isp, channel);
    }
    // Outside the lock, so an observer may call the layer itself.
    const void* outer = g_observedData;
    // Set for the time of the delivery and put back afterwards. If an observer makes a call of its
    // own, the inner one shows its data, and the outer pointer is there again when it returns.
    g_observedData = data;
    deliver(&call, changes);
    g_observedData = outer;
    return call.result;
}

namespace {

// Called under the processor's lock.
int32_t secondOfDayNow()
{
    // Reads the clock without locking: its callers already hold the lock, which the same thread
    // cannot take twice.
    const Processor& isp = processor();
    return isp.clock ? isp.clock() : 0;
}

// Runs change on the channel's state under the processor's lock, then tells the observers what
// it changed of the held values; an unknown channel is ignored.
template <typename ChangeState>
void changeChannel(int channel, ChangeState change)
{
    Processor& isp = processor();
    std::vector<Change> changes;
    {
        std::lock_guard<std::mutex> lock(isp.mutex);
        if (ChannelState* state = channelAt(isp, channel))
            change(*state);
        // Also run when the channel is unknown; it then returns no changes, and the observers have
        // nothing to hear.
        changes = takeChanges(isp, channel);
    }
    deliver(nullptr, changes);
}

} // namespace

namespace simisp {

// Back to the power-on state for both values and test controls, without telling observers of the
// values that change. The slot observer is removed after the lock is released, because the removal
// can wait for a running callback that itself needs that lock. Observers added with addObserver
// stay registered.
void reset()
{
    {
        Processor& isp = processor();
        std::lock_guard<std::mutex> lock(isp.mutex);
        isp.channels.fill(powerOnChannel());
        for (uint64_t& version : isp.versions)
            ++version;
        isp.failures.clear();
        isp.log.clear();
        isp.clock = nullptr;
    }
    // A test's observer must not outlive the test that set it.
    setObserver(nullptr);
}

// Stores the value without the range check a set call goes through, so a test can hold a value the
// processor would refuse.
void setValue(int channel, u32 cmd, int32_t value)
{
    changeChannel(channel, [&](ChannelState& state) {
        hold(state, cmd, value);
    });
}

int32_t value(int channel, u32 cmd)
{
    Processor& isp = processor();
    std::lock_guard<std::mutex> lock(isp.mutex);
    const ChannelState* state = channelAt(isp, channel);
    if (!state || !state->values.count(cmd))
        return 0;
    return state->values.at(cmd);
}

std::map<u32, int32_t> heldValues(int channel)
{
    Processor& isp = processor();
    std::lock_guard<std::mutex> lock(isp.mutex);
    const ChannelState* state = channelAt(isp, channel);
    return state ? state->values : std::map<u32, int32_t>();
}

// Takes version and values under one lock, so they belong together; two separate queries could
// fall on either side of a change. An unknown channel gives version 0 and no values.
HeldState heldState(int channel)
{
    Processor& isp = processor();
    std::lock_guard<std::mutex> lock(isp.mutex);
    const ChannelState* state = channelAt(isp, channel);
    if (!state)
        return HeldState{0, {}};
    return HeldState{isp.versions[static_cast<size_t>(channel)], state->values};
}

uint64_t heldVersion(int channel)
{
    Processor& isp = processor();
    std::lock_guard<std::mutex> lock(isp.mutex);
    return channelAt(isp, channel) ? isp.versions[static_cast<size_t>(channel)] : 0;
}

void setFrameRate(int channel, int fps) { setValue(channel, kCmdFrameRate, fps); }

void setDayNight(int channel, int state)
{
    changeChannel(channel, [&](ChannelState& held) {
        hold(held, kCmdDayNight, state);
        // The decision state is moved along with the held word, so later decisions start from the
        // state set here and not from the old one.
        held.dayNight.night = state != kDay;
        held.dayNight.pastSeconds = 0;
    });
}

void setDynamicCommands(int channel, const std::vector<u32>& cmds)
{
    changeChannel(channel, [&](ChannelState& state) {
        state.dynamicCommands = cmds;
        // Goes back to the list built from dynamicCommands; otherwise a raw list set earlier would
        // still be reported.
        state.hasRawCommandList = false;
    });
}

void setRange(int channel, u32 cmd, int32_t defaultValue, const std::vector<int32_t>& allowed)
{
    // Goes through listedRange, so values beyond the record's capacity are dropped, and then
    // replaces any range fixed earlier for the command.
    setRawRange(channel, cmd, listedRange(defaultValue, allowed));
}

void setRawCommandList(int channel, const ia_dynamic_params_cmds_st& list)
{
    changeChannel(channel, [&](ChannelState& state) {
        state.rawCommandList = list;
        state.hasRawCommandList = true;
    });
}

void setRawRange(int channel, u32 cmd, const ia_dynamic_params_attr_st& range)
{
    changeChannel(channel, [&](ChannelState& state) {
        state.fixedRanges[cmd] = range;
    });
}

ia_dynamic_params_attr_st range(int channel, u32 cmd)
{
    Processor& isp = processor();
    std::lock_guard<std::mutex> lock(isp.mutex);
    // Stays all zero when the channel is unknown or the command has no range, which looks the same
    // as a range without items.
    ia_dynamic_params_attr_st result{};
    if (const ChannelState* state = channelAt(isp, channel))
        rangeOf(*state, cmd, result);
    return result;
}

void setExecStatus(int channel, u32 cmd, int32_t status)
{
    changeChannel(channel, [&](ChannelState& state) {
        state.execStatus[cmd] = status;
    });
}

void setSensorCheckAnswer(int channel, int32_t answer)
{
    changeChannel(channel, [&](ChannelState& state) {
        state.sensorCheck.answer = answer;
    });
}

void setVersionText(int channel, const std::string& text)
{
    changeChannel(channel, [&](ChannelState& state) {
        state.versionText = text;
    });
}

void failCommand(int channel, u32 cmd, int opt, int result, int skip)
{
    Processor& isp = processor();
    std::lock_guard<std::mutex> lock(isp.mutex);
    const Failure failure{channel, cmd, opt, result, skip, 0};
    for (Failure& existing : isp.failures) {
        // A rule for the same channel, command and option is replaced where it stands, keeping its
        // place in the order but counting from zero again. A rule for any channel and one for a
        // single channel are different rules, and the earlier one wins.
        if (existing.channel == channel && existing.cmd == cmd && existing.opt == opt) {
            existing = failure;
            return;
        }
    }
    isp.failures.push_back(failure);
}

void clearFailures()
{
    Processor& isp = processor();
    std::lock_guard<std::mutex> lock(isp.mutex);
    isp.failures.clear();
}

std::vector<Call> calls()
{
    Processor& isp = processor();
    std::lock_guard<std::mutex> lock(isp.mutex);
    return isp.log;
}

void clearCalls()
{
    Processor& isp = processor();
    std::lock_guard<std::mutex> lock(isp.mutex);
    isp.log.clear();
}

std::vector<Call> callsOf(u32 cmd, int opt)
{
    Processor& isp = processor();
    std::lock_guard<std::mutex> lock(isp.mutex);
    std::vector<Call> selected;
    for (const Call& call : isp.log) {
        if (call.cmd == cmd && (opt == kAnyOption || call.opt == opt))
            selected.push_back(call);
    }
    return selected;
}

// Meant to be read from inside an observer's callback, to reach the data of the call being told;
// elsewhere on the thread it gives null.
const void* observedData() { return g_observedData; }

void setObserver(std::function<void(const Call&)> observer)
{
    ObserverId previous = 0;
    {
        Observers& all = observers();
        std::lock_guard<std::mutex> lock(all.mutex);
        // Emptying the slot under the lock gives the old id to one caller only. The removal
        // follows with the lock released, since removeObserver takes the same one.
        std::swap(previous, all.slotId);
    }
    if (previous != 0)
        removeObserver(previous);
    if (!observer)
        return;
    const ObserverId id = addObserver(Observer{std::move(observer), {}});
    Observers& all = observers();
    std::lock_guard<std::mutex> lock(all.mutex);
    all.slotId = id;
}

ObserverId addObserver(Observer observer)
{
    Observers& all = observers();
    std::lock_guard<std::mutex> lock(all.mutex);
    const ObserverId id = all.nextId++;
    all.entries.push_back(std::make_shared<ObserverEntry>(ObserverEntry{id, std::move(observer), 0, true}));
    return id;
}

void removeObserver(ObserverId id)
{
    Observers& all = observers();
    std::unique_lock<std::mutex> lock(all.mutex);
    const auto found = std::find_if(all.entries.begin(), all.entries.end(), [id](const auto& each) {
        return each->id == id;
    });
    if (found == all.entries.end())
        return;
    // Keeps the entry alive once it is out of the list, as the code below still reads it.
    const std::shared_ptr<ObserverEntry> entry = *found;
    // Erasing hides the entry from later copies of the list; the cleared flag stops deliveries
    // that already hold it in an earlier copy.
    entry->registered = false;
    all.entries.erase(found);
    const auto own = std::count(t_delivering.begin(), t_delivering.end(), entry.get());
    all.idle.wait(lock, [&] { return entry->running <= own; });
}

// Stores the light and decides nothing: day or night follows at the next stepSecond, whereas
// setLightByHand settles it at once.
void setLight(int channel, int32_t percent)
{
    changeChannel(channel, [&](ChannelState& state) {
        state.light = percent;
    });
}

daynight::Change setLightByHand(int channel, int32_t percent)
{
    daynight::Change change;
    changeChannel(channel, [&](ChannelState& state) {
        state.light = percent;
        // Runs inside the lock together with the new light, so no other step can come between the
        // light and the decision made from it.
        change = daynight::settle(daynight::settingsFrom(state.values), state.dayNight, percent, secondOfDayNow());
        takeChange(state, change);
    });
    return change;
}

int32_t light(int channel)
{
    int32_t percent = 0;
    changeChannel(channel, [&](ChannelState& state) {
        percent = state.light;
    });
    return percent;
}

// Gives the same answer as a get call for the state, but leaves no entry in the call log. A state
// that changes here is told to the observers before this returns.
int32_t decidedDayNight(int channel)
{
    int32_t state = kDay;
    changeChannel(channel, [&](ChannelState& held) {
        decideDayNight(held, secondOfDayNow());
        state = held.values[kCmdDayNight];
    });
    return state;
}

int32_t meterReading(int channel)
{
    int32_t meter = 0;
    changeChannel(channel, [&](ChannelState& state) {
        // Depends on the state as well as on the light, so the same light may read differently by
        // day and by night.
        meter = daynight::reading(daynight::settingsFrom(state.values), state.light, state.dayNight.night);
    });
    return meter;
}

std::vector<daynight::Change> stepSecond(int32_t secondOfDay)
{
    std::vector<daynight::Change> changes;
    // The result holds one entry per channel, in channel order, also for channels where nothing
    // changed. Each channel is locked and told separately, so observers hear of channel 0 before
    // channel 1 is stepped.
    for (int channel = 0; channel < kChannels; ++channel) {
        changeChannel(channel, [&](ChannelState& state) {
            const daynight::Change change =
                daynight::step(daynight::settingsFrom(state.values), state.dayNight, state.light, secondOfDay);
            takeChange(state, change);
            changes.push_back(change);
        });
    }
    return changes;
}

void setClock(std::function<int32_t()> secondOfDay)
{
    Processor& isp = processor();
    std::lock_guard<std::mutex> lock(isp.mutex);
    isp.clock = std::move(secondOfDay);
}

} // namespace simisp
