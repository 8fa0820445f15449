// The start figure: init on a fresh device root with instant waits (so without the inline
// cycle's one-second wait), beside the same work done directly on another fresh root.
#include <memory>
#include <thread>

#include <benchmark/benchmark.h>

#include "FigureSummary.h"
#include "FigureTimer.h"
#include "GavrelTime.h"
#include "MessageCount.h"
#include "RunningController.h"
#include "StartFloor.h"

namespace {

constexpr int kCameraId = 1;
constexpr unsigned kSchemeSum = 4; // max_scheme of the reference detail
constexpr int kModuleId = 1;
constexpr char kModuleParameters[] = "(sensor=IMX327)(lanes=4)(fps=30)";
// Each iteration copies two device trees and starts two controllers' worth of work.
constexpr int kIterations = 30;

ModuleConfigure referenceConfigure()
{
    ModuleConfigure configure;
    configure.setModuleId(kModuleId);
    configure.setParameters(kModuleParameters);
    configure.setDetail(kReferenceDetail);
    return configure;
}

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

// The work that one init did: its messages and its first switch's sets and notifications.
StartWork measuredWork(const VideoStreamModule& floorVideo)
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
    return work;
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
    GavrelTime::setInstant(true);
    RecordingVideoModule floorVideo;
    const StartWork work = measuredWork(floorVideo);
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
    GavrelTime::setInstant(false);
    state.counters[kCallsCounter] = static_cast<double>(work.switchCalls.size());
    state.counters[kMessagesCounter] = work.messages;
}

} // namespace

BENCHMARK(BM_Start)->Name("start/Style.xml")->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);
