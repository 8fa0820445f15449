// The simulated camera: processor controls, a one-stream video module, and the trace lines.
#include "SimCamera.h"

#include "CommandTurn.h"
#include "GavrelTime.h"
#include "Interrupt.h"
#include "Output.h"
#include "SimIsp.h"

namespace {

// The one stream of the simulated encoder: at 25 frames per second the WDR setting is offered.
constexpr int kStreamFrameRate = 25;
constexpr int kStreamEncoderType = 0;
constexpr int kStreamHeight = 1080;
constexpr int kDay = 0;
constexpr int kNight = 1;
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

// An attached call traces its own layer calls, on its own thread; the rest follow --trace.
bool traced(const std::atomic<bool>& trace)
{
    const DivertedOutput* diverted = divertedOutput();
    return diverted != nullptr ? diverted->trace : trace.load();
}

} // namespace

SimCamera::ChangeObserver::ChangeObserver(std::function<void(const HeldChange&)> onChange)
    : m_id(simisp::addObserver(simisp::Observer{{}, std::move(onChange)}))
{
}

SimCamera::ChangeObserver::~ChangeObserver() { simisp::removeObserver(m_id); }

SimCamera::SimCamera(Output& out, bool trace)
    : m_out(out), m_bTrace(trace), m_video(out, m_bTrace),
      m_traceId(simisp::addObserver(simisp::Observer{[this](const simisp::Call& call) {
                                                         if (traced(m_bTrace))
                                                             m_out.line(traceLine(call));
                                                     },
                                                     {}}))
{
}

SimCamera::~SimCamera() { simisp::removeObserver(m_traceId); }

void SimCamera::setNight(bool night)
{
    for (int channel = 0; channel < simisp::kChannels; ++channel)
        simisp::setDayNight(channel, night ? kNight : kDay);
}

bool SimCamera::isNight() const { return simisp::value(kSceneChannel, simisp::kCmdDayNight) == kNight; }

void SimCamera::setFrameRate(int fps)
{
    for (int channel = 0; channel < simisp::kChannels; ++channel)
        simisp::setFrameRate(channel, fps);
}

SimCamera::HeldState SimCamera::heldState(int processorChannel) const { return simisp::heldState(processorChannel); }

uint64_t SimCamera::heldVersion(int processorChannel) const { return simisp::heldVersion(processorChannel); }

std::vector<SimCamera::LayerCall> SimCamera::layerCalls() const { return simisp::calls(); }

void SimCamera::pinClock(int hour, int minute) { GVDeviceTime::pin(hour, minute); }

void SimCamera::runClock() { GVDeviceTime::unpin(); }

bool SimCamera::wait(int seconds)
{
    const TurnAside aside;
    return sleepUnlessInterrupted(seconds);
}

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

int SimCamera::VideoModule::notifySensorParam(int channel, int key, int value) const
{
    if (traced(m_bTrace))
        m_out.line("video(" + std::to_string(channel) + "): " + std::to_string(key) + " = " + std::to_string(value));
    return 0;
}

std::vector<int32_t> SimCamera::frameRates() const
{
    std::vector<int32_t> rates;
    for (int channel = 0; channel < simisp::kChannels; ++channel)
        rates.push_back(simisp::value(channel, simisp::kCmdFrameRate));
    return rates;
}
