// The simulated camera: processor controls, a one-stream video module, and the trace lines.
#include "SimCamera.h"

#include "GavrelTime.h"
#include "Interrupt.h"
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

const char* const kOptionNames[] = {"set", "get", "range", "correct", "status"};

std::string optionName(int opt)
{
    if (opt >= 0 && static_cast<size_t>(opt) < std::size(kOptionNames))
        return kOptionNames[opt];
    return "opt" + std::to_string(opt);
}

// "ia(0): set 34 = 60 -> 0": channel, option, command, the first word of the data, result.
std::string traceLine(const simisp::Call& call)
{
    return "ia(" + std::to_string(call.channel) + "): " + optionName(call.opt) + " " + std::to_string(call.cmd) +
           " = " + std::to_string(call.value) + " -> " + std::to_string(call.result);
}

// The processor's Timed mode follows the device clock, pinned, running or simulated.
int32_t deviceSecondOfDay()
{
    const DeviceTimeFields now = GVDeviceTime::getCurrentTime();
    return now.hour * kSecondsPerHour + now.minute * kSecondsPerMinute + now.second;
}

} // namespace

SimCamera::SimCamera(Output& out, bool trace) : m_out(out), m_bTrace(trace), m_video(out, m_bTrace)
{
    simisp::setClock(deviceSecondOfDay);
    simisp::setObserver([this](const simisp::Call& call) {
        if (m_bTrace)
            m_out.line(traceLine(call));
    });
}

SimCamera::~SimCamera()
{
    simisp::setObserver({});
    simisp::setClock({});
}

void SimCamera::setNight(bool night) { setLight(night ? simisp::kNightLight : simisp::kDayLight); }

void SimCamera::setLight(int percent)
{
    for (int channel = 0; channel < simisp::kChannels; ++channel)
        simisp::setLightByHand(channel, percent);
}

int SimCamera::light() const { return simisp::light(kSceneChannel); }

int SimCamera::meterReading() const { return simisp::meterReading(kSceneChannel); }

daynight::Settings SimCamera::dayNightSettings() const
{
    return daynight::settingsFrom(simisp::heldValues(kSceneChannel));
}

bool SimCamera::isNight() const { return simisp::decidedDayNight(kSceneChannel) != 0; }

void SimCamera::setFrameRate(int fps)
{
    for (int channel = 0; channel < simisp::kChannels; ++channel)
        simisp::setFrameRate(channel, fps);
}

void SimCamera::pinClock(int hour, int minute) { GVDeviceTime::pin(hour, minute); }

void SimCamera::runClock() { GVDeviceTime::unpin(); }

bool SimCamera::wait(int seconds) { return sleepUnlessInterrupted(seconds); }

int SimCamera::VideoModule::getStreamParams(std::vector<AVStreamParam>& list) const
{
    AVStreamParam stream;
    stream.setFrameRate(kStreamFrameRate);
    stream.setVideoEncoderType(kStreamEncoderType);
    stream.setVideoHeight(kStreamHeight);
    list.push_back(stream);
    if (m_bTrace)
        m_out.line("video: stream list asked");
    return 0;
}

int SimCamera::VideoModule::notifySensorParam(int channel, int key, int value) const
{
    if (m_bTrace)
        m_out.line("video(" + std::to_string(channel) + "): " + std::to_string(key) + " = " + std::to_string(value));
    return 0;
}
