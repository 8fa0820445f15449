// The start figure: init on a fresh device root with instant waits (so without the inline
// cycle's one-second wait), beside the same work done directly on another fresh root.
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "FigureSummary.h"
#include "FigureTimer.h"
#include "InstantWaits.h"
#include "MessageCount.h"
#include "ReferenceModule.h"
#include "RunningController.h"
#include "StartFloor.h"

namespace {

constexpr int kCameraId = 1;
constexpr unsigned kSchemeSum = 4; // max_scheme of the reference detail
// Each iteration copies two device trees and starts two controllers' worth of work.
constexpr int kIterations = 30;
constexpr size_t kSchemeFileNameSize = 256;

// A controller constructed in a fresh device root, ready for init; torn down with uinit.
class FreshController {
public:
    FreshController()
    {
        simisp::reset();
        m_pController = std::make_unique<ISensorController>();
        m_pController->setChannelID(kCameraId);
        m_pController->setVideoStreamModule(&m_video);
    }
    ~FreshController() { m_pController->uinit(); }
    FreshController(const FreshController&) = delete;
    FreshController& operator=(const FreshController&) = delete;

    void init() { m_pController->init(referenceConfigure()); }
    const DeviceRoot& root() const { return m_root; }
    const RecordingVideoModule& video() const { return m_video; }

private:
    DeviceRoot m_root; // first: the controller reads the machine information under it
    RecordingVideoModule m_video;
    std::unique_ptr<ISensorController> m_pController;
};

// Scheme 0's file under the current device root.
std::string firstSchemeFile()
{
    char name[kSchemeFileNameSize] = {0};
    sensorSchemeFileName(kCameraId, 0, name, sizeof(name));
    return readFileBytes(name);
}

// The work that one init did: its messages and its first switch's sets and notifications; its
// first scheme file, for the comparison with the floor's.
StartWork measuredWork(const VideoStreamModule& floorVideo, std::string& schemeFile)
{
    FreshController fresh;
    StartWork work{kCameraId, kReferenceDetail, kSchemeSum, {}, {}, &floorVideo, 0};
    simisp::clearCalls();
    work.messages = messagesOf(fresh.root(), [&] { fresh.init(); });
    for (const simisp::Call& call : simisp::calls()) {
        if (call.opt == IA_CMD_OPT_SET)
            work.switchCalls.push_back(call);
    }
    work.switchNotes = fresh.video().notifications();
    schemeFile = firstSchemeFile();
    return work;
}

// The floor's first scheme file: the same bytes show that it merged and styled as init does.
std::string floorSchemeFile(const StartWork& work)
{
    DeviceRoot root;
    simisp::reset();
    doStartWork(work).join();
    return firstSchemeFile();
}

double timedInit()
{
    FreshController fresh;
    return FigureTimer::timed([&] { fresh.init(); });
}

double timedFloor(const StartWork& work)
{
    DeviceRoot root;
    simisp::reset();
    std::thread worker;
    const double seconds = FigureTimer::timed([&] { worker = doStartWork(work); });
    worker.join();
    return seconds;
}

void BM_Start(benchmark::State& state)
{
    const InstantWaits instant;
    RecordingVideoModule floorVideo;
    std::string initSchemeFile;
    const StartWork work = measuredWork(floorVideo, initSchemeFile);
    if (initSchemeFile.empty() || floorSchemeFile(work) != initSchemeFile) {
        state.SkipWithError("the floor's factory records differ from init's");
        return;
    }
    FigureTimer timer;
    for (auto _ : state) {
        double figureSeconds = 0;
        double floorSeconds = 0;
        if (timer.floorGoesFirst()) {
            floorSeconds = timedFloor(work);
            figureSeconds = timedInit();
        } else {
            figureSeconds = timedInit();
            floorSeconds = timedFloor(work);
        }
        timer.book(state, figureSeconds, floorSeconds);
        floorVideo.clear();
    }
    timer.report(state);
    state.counters[kCallsCounter] = static_cast<double>(work.switchCalls.size());
    state.counters[kMessagesCounter] = work.messages;
}

} // namespace

BENCHMARK(BM_Start)->Name("start/Style.xml")->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);
