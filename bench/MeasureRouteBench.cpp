// The measure route's figure: the page's answer for a new picture (the chart measured on the
// preview's frame, already rendered for the preview, and the answer written), beside a copy of
// the frame plus the answer for a picture already measured (what the route costs when measuring
// is free: the frame touched once and the same answer written).
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "FigureTimer.h"
#include "MeasureRoute.h"
#include "Output.h"
#include "PreviewFrames.h"
#include "SimCamera.h"
#include "SimIsp.h"

namespace {

constexpr int kVisible = 0;
constexpr u32 kBrightness = 34;
// Brightness moves between these, so that every iteration is a new picture.
constexpr int32_t kBrightnessLow = 50;
constexpr int32_t kBrightnessHigh = 51;

void BM_MeasureRoute(benchmark::State& state)
{
    simisp::reset();
    Output out{STDOUT_FILENO, ResultForm::names};
    SimCamera camera{out, false};
    HttpRequest request;
    request.method = "GET";
    request.path = "/api/measure";
    size_t answerBytes = 0;
    bool high = false;
    FigureTimer timer;
    const auto figure = [&] {
        const Reply reply = measureReply(camera, request);
        answerBytes = reply.body.size();
        benchmark::DoNotOptimize(reply);
    };
    for (auto _ : state) {
        high = !high;
        simisp::setValue(kVisible, kBrightness, high ? kBrightnessHigh : kBrightnessLow);
        // The preview renders the new picture, as it does for every change anyway.
        const std::shared_ptr<const simframe::Frame> frame = previewFrames().rgbFrame(camera, kVisible);
        const auto floor = [&] {
            simframe::Frame copy = *frame;
            benchmark::DoNotOptimize(copy.rgb.data());
            benchmark::DoNotOptimize(measureReply(camera, request));
        };
        // Always after the figure: its answer is of the picture the figure measured.
        const double figureSeconds = FigureTimer::timed(figure);
        timer.book(state, figureSeconds, FigureTimer::timed(floor));
    }
    timer.report(state);
    state.counters["answer_bytes"] = static_cast<double>(answerBytes);
    simisp::reset();
}

BENCHMARK(BM_MeasureRoute)->Name("measure_route/new_picture")->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
