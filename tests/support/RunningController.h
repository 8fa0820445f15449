// A whole controller on the reference device documents, for tests: its own device root, the
// simulated processor at power-on, instant waits and a recording video-stream module.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ISensorController.h"
#include "SensorControllerProbe.h"
#include "SimIsp.h"
#include "TestSupport.h"

// How long a test waits for an event before it counts as hung.
constexpr int kHangGuardSeconds = 120;

// The reference module's detail text (infrared camera with motorised lens and iris, four schemes).
extern const char kReferenceDetail[];

class RunningController {
public:
    struct Options {
        int cameraId = 1;
        std::string detail = kReferenceDetail;
        bool withVideoModule = true;
    };

    // Prepares the device root and the processor; the controller starts with start().
    RunningController();
    ~RunningController();
    RunningController(const RunningController&) = delete;
    RunningController& operator=(const RunningController&) = delete;

    // Constructs the controller and runs init (uinit and destruction come with stop()).
    void start();
    void start(const Options& options);
    // uinit and destruction; the device root stays for the next start.
    void stop();

    ISensorController& controller() { return *m_pController; }
    DeviceRoot& root() { return m_objRoot; }
    RecordingVideoModule& video() { return m_objVideo; }

    // Stops the worker thread, so that a test runs the cycles itself with sensorThread().
    void stopWorker();
    // Runs fn while holding the controller's lock, so the worker stays out of the arrays.
    void locked(const std::function<void()>& fn);

    u32 schemeSum();
    u32 keyValSum();
    int curScheme();
    // A copy of a scheme array (nSchemeSum is the factory set).
    std::vector<KeyVal> scheme(int index);
    // The value of the first record with the key (the test fails when there is none).
    int32_t value(int index, u32 key);
    void setValue(int index, u32 key, int32_t value);
    // A scheme's time window (records 1 to 4), e.g. setWindow(2, 8, 0, 18, 0).
    void setWindow(int index, int startHour, int startMin, int endHour, int endMin);

    // Whether the table gives the key the plain gateway with the key as its command, so that
    // applying its record sets exactly that command on the processor.
    bool isPlainKey(u32 key);
    // The records of a scheme with plain keys.
    std::vector<KeyVal> plainRecords(int index);

    // The scheme file of the running camera, as a fixed device path.
    std::string schemeFilePath(int index) const;
    std::string schemeFileBytes(int index) const;

private:
    DeviceRoot m_objRoot;
    RecordingVideoModule m_objVideo;
    std::unique_ptr<ISensorController> m_pController;
    int m_nCameraId = 1;
};

// Calls of the simulated processor that set a value (option 0), in order.
std::vector<simisp::Call> setCalls();
// The keys of those calls.
std::vector<u32> setCallCommands();

// Waits (yielding, no sleep) until cond holds; returns whether it held. The timeout only guards
// against a hang: a loaded machine under a sanitizer may take many seconds for an event.
bool eventually(const std::function<bool()>& cond, int timeoutSeconds = kHangGuardSeconds);
