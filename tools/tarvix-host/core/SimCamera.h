// The simulated camera around the library: video module, scene, frame rate, clock and trace.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "DayNight.h"
#include "SimIsp.h"
#include "VideoStreamModule.h"

class Output;

// The one door of the host program to the simulated processor: front ends read and watch it here.
class SimCamera {
public:
    using LayerCall = simisp::Call;
    using HeldChange = simisp::Change;
    using HeldState = simisp::HeldState;

    // Calls onChange after every change of a value the processor holds, on the thread that made
    // it, with no lock of the processor held, from construction to destruction.
    class ChangeObserver {
    public:
        explicit ChangeObserver(std::function<void(const HeldChange&)> onChange);
        ~ChangeObserver();
        ChangeObserver(const ChangeObserver&) = delete;
        ChangeObserver& operator=(const ChangeObserver&) = delete;

    private:
        simisp::ObserverId m_id;
    };

    // The processor's channels (camera channel N drives processor channel N - 1).
    static constexpr int kProcessorChannels = simisp::kChannels;

    // trace: print every image-adjust call and every video-stream notification as it happens.
    SimCamera(Output& out, bool trace);
    ~SimCamera();
    SimCamera(const SimCamera&) = delete;
    SimCamera& operator=(const SimCamera&) = delete;

    const VideoStreamModule& videoModule() const { return m_video; }

    void setTrace(bool trace) { m_bTrace = trace; }
    bool isTracing() const { return m_bTrace; }
    // The scene and the sensor are the same for both channels of the camera.
    // day and night: the light of a day or a night scene, which Auto decides on at once (Day
    // and Night modes keep their state).
    void setNight(bool night);
    bool isNight() const;
    // The frame rates the simulated sensor runs at; the fps command and the page take these.
    static constexpr int32_t kMinFrameRate = 1;
    static constexpr int32_t kMaxFrameRate = 240;
    void setFrameRate(int fps);
    // A channel's held values and their version, read at one moment (empty for an unknown one),
    // and the version alone, which moves on with every change.
    HeldState heldState(int processorChannel) const;
    uint64_t heldVersion(int processorChannel) const;
    // The processor's call log from its start.
    std::vector<LayerCall> layerCalls() const;
    // The scene's light by hand, 0 to 100 %, decided on at once as if held for the switch delay.
    void setLight(int percent);
    int light() const;
    // The meter's reading now: the light, with the infrared light's reflection at night.
    int meterReading() const;
    // The day/night values the processor holds and decides with.
    daynight::Settings dayNightSettings() const;
    // One processor channel's scene, second by second, for a replayed day (no camera of the
    // run is needed): its light as the scene changes it, the same set by hand (decided at once),
    // the values it decides with, and one second of every channel's scene (the changes by
    // processor channel).
    static void setSceneLight(int processorChannel, int percent);
    static void settleSceneLight(int processorChannel, int percent);
    static daynight::Settings dayNightSettingsOf(int processorChannel);
    static std::vector<daynight::Change> stepScene(int32_t secondOfDay);
    void pinClock(int hour, int minute);
    void runClock();
    // Lets the worker threads run on their own for that long; false when Ctrl-C at the prompt
    // ended it early.
    bool wait(int seconds);

    // The frame rate of every processor channel, in channel order: the settings documents' ranges
    // follow it.
    std::vector<int32_t> frameRates() const;

private:
    class VideoModule : public VideoStreamModule {
    public:
        VideoModule(Output& out, const std::atomic<bool>& trace) : m_out(out), m_bTrace(trace) {}
        int getStreamParams(std::vector<AVStreamParam>& list) const override;
        int notifySensorParam(int channel, int key, int value) const override;

    private:
        Output& m_out;
        const std::atomic<bool>& m_bTrace;
    };

    Output& m_out;
    // Read by the layer's observer and the video module on host and worker threads.
    std::atomic<bool> m_bTrace;
    VideoModule m_video;
    simisp::ObserverId m_traceId;
};
