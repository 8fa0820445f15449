// The memory figure: the heap held by one initialised controller, with what takes it, and the
// peak heap during init and during getUIStyleFile, beside the style text's own size.
#include <cstring>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "FigureSummary.h"
#include "GavrelTime.h"
#include "HeapCounter.h"
#include "RunningController.h"

namespace {

using Probe = SensorControllerProbe;

constexpr int kCameraId = 1;
constexpr int kModuleId = 1;
constexpr char kModuleParameters[] = "(sensor=IMX327)(lanes=4)(fps=30)";
constexpr char kStyleFile[] = "/hd1/moduleConfig/sensorConfig/style/Style.xml";

void setBytes(benchmark::State& state, const std::string& name, int64_t bytes)
{
    state.counters[kBytesPrefix + name] = static_cast<double>(bytes);
}

// One controller on a fresh device root, measured from before its construction.
class MeasuredController {
public:
    MeasuredController() : m_nBefore(heap::held())
    {
        simisp::reset();
        GavrelTime::setInstant(true);
        m_pController = std::make_unique<ISensorController>();
        m_pController->setChannelID(kCameraId);
        m_pController->setVideoStreamModule(&m_video);
    }
    ~MeasuredController()
    {
        if (m_pController)
            m_pController->uinit();
        GavrelTime::setInstant(false);
    }
    MeasuredController(const MeasuredController&) = delete;
    MeasuredController& operator=(const MeasuredController&) = delete;

    void init()
    {
        ModuleConfigure configure;
        configure.setModuleId(kModuleId);
        configure.setParameters(kModuleParameters);
        configure.setDetail(kReferenceDetail);
        m_pController->init(configure);
    }
    ISensorController& controller() { return *m_pController; }
    // Heap blocks taken since before the controller was constructed.
    int64_t taken() const { return heap::held() - m_nBefore; }
    const DeviceRoot& root() const { return m_root; }
    // Destroys the controller; what stays taken afterwards is a leak.
    int64_t takenAfterDestruction()
    {
        m_pController->uinit();
        m_pController.reset();
        return taken();
    }

private:
    DeviceRoot m_root;
    RecordingVideoModule m_video;
    int64_t m_nBefore;
    std::unique_ptr<ISensorController> m_pController;
};

int64_t styleTextBytes(ISensorController& controller)
{
    const char* style = Probe::sysConf(controller).szUIStyle;
    return style ? static_cast<int64_t>(std::strlen(style)) : 0;
}

// The blocks the controller owns, each as the heap holds it; the rest is the worker thread's
// state and the small texts of the records.
void setHeldParts(benchmark::State& state, ISensorController& controller, int64_t held)
{
    const struct {
        const char* name;
        int64_t bytes;
    } parts[] = {
        {"controller_object", heap::blockSize(&controller)},
        {"scheme_arrays", heap::blockSize(Probe::userKeyVal(controller)[0]) + heap::blockSize(Probe::userKeyVal(controller))},
        {"lpr_copy", heap::blockSize(Probe::keyValLPR(controller))},
        {"scratch", heap::blockSize(Probe::keyValTmp(controller))},
        {"key_table", heap::blockSize(Probe::keyCmdMap(controller))},
        {"style_text", heap::blockSize(Probe::sysConf(controller).szUIStyle)},
        {"worker_object", heap::blockSize(Probe::thread(controller))},
    };
    int64_t named = 0;
    for (const auto& part : parts) {
        setBytes(state, part.name, part.bytes);
        named += part.bytes;
    }
    setBytes(state, "other", held - named);
}

void BM_MemoryHeld(benchmark::State& state)
{
    for (auto _ : state) {
        MeasuredController measured;
        measured.init();
        const int64_t held = measured.taken();
        setBytes(state, "held", held);
        setHeldParts(state, measured.controller(), held);
        setBytes(state, "style", styleTextBytes(measured.controller()));
        setBytes(state, "left_after_destruction", measured.takenAfterDestruction());
    }
}

void BM_MemoryPeakInit(benchmark::State& state)
{
    for (auto _ : state) {
        MeasuredController measured;
        const int64_t before = heap::held();
        heap::resetPeak();
        measured.init();
        setBytes(state, "peak", heap::peak() - before);
        setBytes(state, "style", styleTextBytes(measured.controller()));
        setBytes(state, "style_file", static_cast<int64_t>(measured.root().read(kStyleFile).size()));
    }
}

void BM_MemoryPeakUiDocument(benchmark::State& state)
{
    for (auto _ : state) {
        MeasuredController measured;
        measured.init();
        const int64_t before = heap::held();
        heap::resetPeak();
        const std::string document = measured.controller().getUIStyleFile();
        setBytes(state, "peak", heap::peak() - before);
        setBytes(state, "document", static_cast<int64_t>(document.size()));
        setBytes(state, "style", styleTextBytes(measured.controller()));
    }
}

} // namespace

BENCHMARK(BM_MemoryHeld)->Name("memory/held")->Iterations(1)->Repetitions(1);
BENCHMARK(BM_MemoryPeakInit)->Name("memory/peak_init")->Iterations(1)->Repetitions(1);
BENCHMARK(BM_MemoryPeakUiDocument)->Name("memory/peak_ui_document")->Iterations(1)->Repetitions(1);
