// The simulated camera around the library: video module, scene, frame rate, clock and trace.
#pragma once

#include <atomic>

#include "DayNight.h"
#include "VideoStreamModule.h"

class Output;

class SimCamera {
public:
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
    void setFrameRate(int fps);
    // The scene's light by hand, 0 to 100 %, decided on at once as if held for the switch delay.
    void setLight(int percent);
    int light() const;
    // The meter's reading now: the light, with the infrared light's reflection at night.
    int meterReading() const;
    // The day/night values the processor holds and decides with.
    daynight::Settings dayNightSettings() const;
    void pinClock(int hour, int minute);
    void runClock();
    // Lets the worker threads run on their own for that long; false when Ctrl-C at the prompt
    // ended it early.
    bool wait(int seconds);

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
};
