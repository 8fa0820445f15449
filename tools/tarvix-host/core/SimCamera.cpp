// The simulated camera: processor controls, a one-stream video module, and the trace lines.
#include "SimCamera.h"

#include "CommandTurn.h"
#include "GavrelTime.h"
#include "Interrupt.h"
#include "KeyNames.h"
#include "Output.h"
#include "SimIsp.h"

namespace {

// The one stream of the simulated encoder: at 25 frames per second the WDR setting is offered.
constexpr int kStreamFrameRate = 25;
constexpr int kStreamEncoderType = 0;
constexpr int kStreamHeight = 1080;
constexpr int kSecondsPerHour = 3600;
constexpr int kSecondsPerMinute = 60;
// Both channels see one scene; the first one tells it.
constexpr int kSceneChannel = 0;

// Indexed by the option number of a layer call, so the order of the names must follow the option
// values.
const char* const kOptionNames[] = {"set", "get", "range", "correct", "status"};

std::string optionName(int opt)
{
    // A number outside the table, negative ones included, is shown as such: 9 gives "opt9".
    if (opt >= 0 && static_cast<size_t>(opt) < std::size(kOptionNames))
        return kOptionNames[opt];
    return "opt" + std::to_string(opt);
}

// Records of more than one word, by the handler of the keys that send them.
struct RecordHandler {
    const char* handler;
    size_t words;
};
// Records are printed as a row of int32_t words, so the structs listed here must consist of fields
// of that size.
constexpr size_t kWordSize = sizeof(int32_t);
const RecordHandler kRecordHandlers[] = {
    {"&ISensorController::doDNThr", sizeof(dn_thr_st) / kWordSize},
    {"&ISensorController::doDNTime", sizeof(dn_time_st) / kWordSize},
};

// The words of the record a set or get of the command carries; 1 for a plain value.
size_t recordWords(const simisp::Call& call)
{
    // Other options, such as range or status, are traced with their single value even when the
    // command has a record.
    if (call.opt != IA_CMD_OPT_SET && call.opt != IA_CMD_OPT_GET)
        return 1;
    // Recognised by its command, ahead of the search by key handler.
    if (call.cmd == IA_CMD_SENSOR_CHECK)
        return sizeof(sensor_check_st) / kWordSize;
    // Goes on past a row whose handler sends no record, so another row with the same command can
    // still match.
    for (const KeyRow& row : keyRows()) {
        if (row.command != call.cmd)
            continue;
        for (const RecordHandler& record : kRecordHandlers) {
            if (row.handler == record.handler)
                return record.words;
        }
    }
    return 1;
}

// "20" for a value, "(20, 60, 1)" for a record.
std::string dataText(const simisp::Call& call)
{
    const auto* words = static_cast<const int32_t*>(simisp::observedData());
    const size_t count = recordWords(call);
    // Without observed data, or for a one-word command, the value in the call itself is shown.
    if (words == nullptr || count == 1)
        return std::to_string(call.value);
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += (i == 0 ? "(" : ", ") + std::to_string(words[i]);
    return text + ")";
}

// "ia(0): set 34 = 60 -> 0": channel, option, command, the data (every word of a record), result.
std::string traceLine(const simisp::Call& call)
{
    return "ia(" + std::to_string(call.channel) + "): " + optionName(call.opt) + " " + std::to_string(call.cmd) +
           " = " + dataText(call) + " -> " + std::to_string(call.result);
}

// An attached call traces its own layer calls, on its own thread; the rest follow --trace.
bool traced(const std::atomic<bool>& trace)
{
    // Output diverted for the current thread decides by its own trace flag, even when that is off
    // and the shared flag is on.
    const DivertedOutput* diverted = divertedOutput();
    return diverted != nullptr ? diverted->trace : trace.load();
}

// The processor's Timed mode follows the device clock, pinned, running or simulated.
int32_t deviceSecondOfDay()
{
    // 13:05:09 gives 46800 + 300 + 9 = 47109.
    const DeviceTimeFields now = GVDeviceTime::getCurrentTime();
    return now.hour * kSecondsPerHour + now.minute * kSecondsPerMinute + now.second;
}

} // namespace

// Only the second callback of the observer is filled in, so this one hears of held changes and not
// of layer calls. The returned id is kept because the destructor needs it to remove the observer.
SimCamera::ChangeObserver::ChangeObserver(std::function<void(const HeldChange&)> onChange)
    : m_id(simisp::addObserver(simisp::Observer{{}, std::move(onChange)}))
{
}

SimCamera::ChangeObserver::~ChangeObserver() { simisp::removeObserver(m_id); }

SimCamera::SimCamera(Output& out, bool trace)
    : m_out(out), m_bTrace(trace), m_video(out, m_bTrace),
      m_traceId(simisp::addObserver(simisp::Observer{[this](const simisp::Call& call) {
                                                         // Tested at each call rather than once at
                                                         // registration, so a changed flag takes effect at
                                                         // the next call, and the line is built only when it
                                                         // will be shown.
                                                         if (traced(m_bTrace))
                                                             m_out.line(traceLine(call));
                                                     },
                                                     {}}))
{
    // Gives the processor its time of day; the clock is state shared by the whole simulation, not
    // by this object alone.
    simisp::setClock(deviceSecondOfDay);
}

SimCamera::~SimCamera()
{
    // The observer captured this object, so it has to be gone before the members it uses are
    // destroyed.
    simisp::removeObserver(m_traceId);
    simisp::setClock({});
}

// A shorthand for the two preset light levels, applied to all channels by setLight.
void SimCamera::setNight(bool night) { setLight(night ? simisp::kNightLight : simisp::kDayLight); }

// Writes the same level to every channel, which is why reading the scene channel is enough in
// light(), as long as no single channel was set on its own.
void SimCamera::setLight(int percent)
{
    for (int channel = 0; channel < simisp::kChannels; ++channel)
        simisp::setLightByHand(channel, percent);
}

int SimCamera::light() const { return simisp::light(kSceneChannel); }

int SimCamera::meterReading() const { return simisp::meterReading(kSceneChannel); }

// Worked out afresh from the values the processor holds at the moment, so a later change needs a
// new call.
daynight::Settings SimCamera::dayNightSettings() const
{
    return daynight::settingsFrom(simisp::heldValues(kSceneChannel));
}

// Changes one processor channel, unlike setLight, which goes through all of them.
void SimCamera::setSceneLight(int processorChannel, int percent) { simisp::setLight(processorChannel, percent); }

// Uses the same by-hand call as setLight, but for a single channel.
void SimCamera::settleSceneLight(int processorChannel, int percent)
{
    simisp::setLightByHand(processorChannel, percent);
}

daynight::Settings SimCamera::dayNightSettingsOf(int processorChannel)
{
    return daynight::settingsFrom(simisp::heldValues(processorChannel));
}

std::vector<daynight::Change> SimCamera::stepScene(int32_t secondOfDay) { return simisp::stepSecond(secondOfDay); }

// Reports what the processor decided, which can differ from what the present light level alone
// suggests; any nonzero decision counts as night.
bool SimCamera::isNight() const { return simisp::decidedDayNight(kSceneChannel) != 0; }

// Changes the rates that frameRates() reads back, so a new rate makes the settings catalogue build
// its documents again.
void SimCamera::setFrameRate(int fps)
{
    for (int channel = 0; channel < simisp::kChannels; ++channel)
        simisp::setFrameRate(channel, fps);
}

SimCamera::HeldState SimCamera::heldState(int processorChannel) const { return simisp::heldState(processorChannel); }

uint64_t SimCamera::heldVersion(int processorChannel) const { return simisp::heldVersion(processorChannel); }

std::vector<SimCamera::LayerCall> SimCamera::layerCalls() const { return simisp::calls(); }

// Pins the device clock that deviceSecondOfDay reads, so the processor's Timed mode sees the
// pinned time as well.
void SimCamera::pinClock(int hour, int minute) { GVDeviceTime::pin(hour, minute); }

void SimCamera::runClock() { GVDeviceTime::unpin(); }

bool SimCamera::wait(int seconds)
{
    // Must be a named local, so that it lasts through the sleep; an unnamed temporary would end
    // before the sleep began.
    const TurnAside aside;
    return sleepUnlessInterrupted(seconds);
}

// Appends one fixed stream to the caller's list without clearing it, and returns 0 for success.
// The values do not follow setFrameRate: the stream stays at 25 frames per second.
int SimCamera::VideoModule::getStreamParams(std::vector<AVStreamParam>& list) const
{
    AVStreamParam stream;
    stream.setFrameRate(kStreamFrameRate);
    stream.setVideoEncoderType(kStreamEncoderType);
    stream.setVideoHeight(kStreamHeight);
    list.push_back(stream);
    if (traced(m_bTrace))
        m_out.line("video: stream list asked");
    return 0;
}

// Stores nothing: the notification shows up only as a trace line, and 0 is returned for any key
// and value.
int SimCamera::VideoModule::notifySensorParam(int channel, int key, int value) const
{
    if (traced(m_bTrace))
        m_out.line("video(" + std::to_string(channel) + "): " + std::to_string(key) + " = " + std::to_string(value));
    return 0;
}

// One rate per channel, in channel order. The settings catalogue compares the whole list, so a
// change on either channel renews the document of any controller at its next look.
std::vector<int32_t> SimCamera::frameRates() const
{
    std::vector<int32_t> rates;
    for (int channel = 0; channel < simisp::kChannels; ++channel)
        rates.push_back(simisp::value(channel, simisp::kCmdFrameRate));
    return rates;
}
