// The preview figure: rendering the simulated camera's frame from the values a started
// controller applied, and encoding it as PNG, beside a copy of a frame plus the same encoder
// on the unmodified scene.
#include <string>

#include <benchmark/benchmark.h>

#include "FigureSummary.h"
#include "FigureTimer.h"
#include "FramePng.h"
#include "RunningController.h"
#include "SimFrame.h"

namespace {

// One benchmark row. The camera id also picks the channel to render: BM_Preview uses the id minus
// one, so the thermal row's camera 2 renders channel 1.
struct PreviewCase {
    const char* name;
    int deviceType;
    int cameraId;
};

constexpr PreviewCase kPreviewCases[] = {
    {"preview/visible", DeviceType::IPCAMERA, 1},
    {"preview/thermal", DeviceType::THERMAL_DEVICE, 2},
};

void BM_Preview(benchmark::State& state, const PreviewCase& previewCase)
{
    RunningController run;
    run.root().setMachineInfo(previewCase.deviceType);
    RunningController::Options options;
    options.cameraId = previewCase.cameraId;
    run.start(options);
    // Stopped before timing starts, so that the worker's cycles do not run beside the rendering.
    run.stopWorker();
    const int channel = previewCase.cameraId - 1;
    // Built once, outside the timed work, so that the floor pays for a copy and the encoder but
    // not for making the picture.
    const simframe::Frame scene = simframe::quantise(simframe::unmodifiedPicture(simframe::sceneOf(channel)));
    size_t pngBytes = 0;
    const auto figure = [&] {
        const std::string png = simframe::encodePng(simframe::renderFrame(channel));
        pngBytes = png.size();
        benchmark::DoNotOptimize(png);
    };
    // Each run takes its own copy, and DoNotOptimize keeps the compiler from dropping it as
    // unused.
    const auto floor = [&] {
        simframe::Frame copy = scene;
        benchmark::DoNotOptimize(copy.rgb.data());
        const std::string png = simframe::encodePng(copy);
        benchmark::DoNotOptimize(png);
    };
    FigureTimer timer;
    for (auto _ : state)
        timer.measure(state, figure, floor);
    timer.report(state);
    state.counters["png_bytes"] = static_cast<double>(pngBytes);
    state.counters["scene_png_bytes"] = static_cast<double>(simframe::encodePng(scene).size());
}

// The initialiser registers the rows before main runs; the bool only gives the lambda a place to
// be called from.
const bool kRegistered = [] {
    for (const PreviewCase& previewCase : kPreviewCases)
        benchmark::RegisterBenchmark(previewCase.name, BM_Preview, previewCase)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
