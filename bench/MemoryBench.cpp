// The memory figure: the heap held by one initialised controller, with what takes it, and the
// peak heap during init and during getUIStyleFile, beside the style text's own size.
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include "FigureSummary.h"
#include "HeapCounter.h"
#include "InstantWaits.h"
#include "ReferenceModule.h"
#include "RunningController.h"

namespace {

using Probe = SensorControllerProbe;

constexpr int kCameraId = 1;
constexpr char kStyleFile[] = "/hd1/moduleConfig/sensorConfig/style/Style.xml";
constexpr char kDiversityFile[] = "/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity.xml";

void setBytes(benchmark::State& state, const std::string& name, int64_t bytes)
{
    state.counters[kBytesPrefix + name] = static_cast<double>(bytes);
}

// A video-stream module that keeps nothing, so that only the controller's heap is counted.
class QuietVideoModule : public VideoStreamModule {
public:
    int getStreamParams(std::vector<AVStreamParam>&) const override { return 0; }
    int notifySensorParam(int, int, int) const override { return 0; }
};

// One controller on a fresh device root, measured from before its construction.
class MeasuredController {
public:
    MeasuredController() : m_nBefore(heap::held())
    {
        m_pController = std::make_unique<ISensorController>();
        m_pController->setChannelID(kCameraId);
        m_pController->setVideoStreamModule(&m_video);
    }
    ~MeasuredController()
    {
        if (m_pController)
            m_pController->uinit();
    }
    MeasuredController(const MeasuredController&) = delete;
    MeasuredController& operator=(const MeasuredController&) = delete;

    void init() { m_pController->init(referenceConfigure()); }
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
    QuietVideoModule m_video;
    int64_t m_nBefore;
    std::unique_ptr<ISensorController> m_pController;
};

// One controller run through init first: the simulated processor then holds every value and
// has sized its call log, so its own growth is not counted as the controller's.
void warmUpProcessor()
{
    simisp::reset();
    MeasuredController warmUp;
    warmUp.init();
    simisp::clearCalls();
}

int64_t styleTextBytes(ISensorController& controller)
{
    const char* style = Probe::sysConf(controller).szUIStyle;
    return style ? static_cast<int64_t>(std::strlen(style)) : 0;
}

// The heap that TinyXML's document of the text takes.
int64_t documentBytes(const std::string& text)
{
    const int64_t before = heap::held();
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    return heap::held() - before;
}

struct HeapPart {
    const char* name;
    int64_t bytes;
};

// The blocks the controller owns, each as the heap holds it; what the held figure has beyond
// them is "other" (the worker thread's start-up state and the like).
constexpr size_t kNamedParts = 7;
std::array<HeapPart, kNamedParts> namedParts(ISensorController& controller)
{
    KeyVal** schemes = Probe::userKeyVal(controller);
    return {{
        {"controller_object", heap::blockSize(&controller)},
        {"scheme_arrays", heap::blockSize(schemes[0]) + heap::blockSize(schemes)},
        {"lpr_copy", heap::blockSize(Probe::keyValLPR(controller))},
        {"scratch", heap::blockSize(Probe::keyValTmp(controller))},
        {"key_table", heap::blockSize(Probe::keyCmdMap(controller))},
        {"style_text", heap::blockSize(Probe::sysConf(controller).szUIStyle)},
        {"worker_object", heap::blockSize(Probe::thread(controller))},
    }};
}

void BM_MemoryHeld(benchmark::State& state)
{
    const InstantWaits instant;
    warmUpProcessor();
    for (auto _ : state) {
        // The counters are set at the end: their own heap must not enter the figures.
        MeasuredController measured;
        measured.init();
        const int64_t held = measured.taken();
        const std::array<HeapPart, kNamedParts> parts = namedParts(measured.controller());
        const int64_t style = styleTextBytes(measured.controller());
        const int64_t left = measured.takenAfterDestruction();
        int64_t named = 0;
        for (const HeapPart& part : parts) {
            setBytes(state, part.name, part.bytes);
            named += part.bytes;
        }
        setBytes(state, "other", held - named);
        state.counters[kHeldBytesCounter] = static_cast<double>(held);
        setBytes(state, "style", style);
        setBytes(state, "left_after_destruction", left);
    }
}

void BM_MemoryPeakInit(benchmark::State& state)
{
    const InstantWaits instant;
    warmUpProcessor();
    for (auto _ : state) {
        MeasuredController measured;
        const int64_t before = heap::held();
        heap::resetPeak();
        measured.init();
        const int64_t peak = heap::peak() - before;
        state.counters[kPeakBytesCounter] = static_cast<double>(peak);
        setBytes(state, "style", styleTextBytes(measured.controller()));
        const std::string styleFile = measured.root().read(kStyleFile);
        const std::string diversityFile = measured.root().read(kDiversityFile);
        setBytes(state, "style_file", static_cast<int64_t>(styleFile.size()));
        setBytes(state, "style_file_document", documentBytes(styleFile));
        setBytes(state, "diversity_file_document", documentBytes(diversityFile));
    }
}

void BM_MemoryPeakUiDocument(benchmark::State& state)
{
    const InstantWaits instant;
    warmUpProcessor();
    for (auto _ : state) {
        MeasuredController measured;
        measured.init();
        const int64_t before = heap::held();
        heap::resetPeak();
        const std::string document = measured.controller().getUIStyleFile();
        const int64_t peak = heap::peak() - before;
        state.counters[kPeakBytesCounter] = static_cast<double>(peak);
        setBytes(state, "document", static_cast<int64_t>(document.size()));
        setBytes(state, "style", styleTextBytes(measured.controller()));
        setBytes(state, "style_document", documentBytes(Probe::sysConf(measured.controller()).szUIStyle));
    }
}

} // namespace

// Deterministic figures: one run each.
BENCHMARK(BM_MemoryHeld)->Name("memory/held")->Iterations(1)->Repetitions(1);
BENCHMARK(BM_MemoryPeakInit)->Name("memory/peak_init")->Iterations(1)->Repetitions(1);
BENCHMARK(BM_MemoryPeakUiDocument)->Name("memory/peak_ui_document")->Iterations(1)->Repetitions(1);
