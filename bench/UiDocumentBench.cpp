// The UI document figure: getUIStyleFile on each reference style document with the simulated
// processor's dynamic commands, beside TinyXML parsing and printing the same text.
#include <string>

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include "FigureSummary.h"
#include "FigureTimer.h"
#include "MessageCount.h"
#include "RunningController.h"

namespace {

// A reference style document and the machine whose controller loads it.
struct StyleCase {
    const char* name;
    int deviceType;
    int cameraId;
};

constexpr StyleCase kStyleCases[] = {
    {"ui_document/Style.xml", DeviceType::IPCAMERA, 1},
    {"ui_document/Style_dome.xml", DeviceType::IPDOME, 1},
    {"ui_document/Style_Thermal.xml", DeviceType::THERMAL_DEVICE, 2},
};

void parseAndPrint(const char* text)
{
    TiXmlDocument document;
    document.Parse(text, nullptr, TIXML_ENCODING_UTF8);
    TiXmlPrinter printer;
    document.Accept(&printer);
    std::string printed = printer.Str();
    benchmark::DoNotOptimize(printed);
}

void BM_UiDocument(benchmark::State& state, const StyleCase& styleCase)
{
    RunningController run;
    run.root().setMachineInfo(styleCase.deviceType);
    RunningController::Options options;
    options.cameraId = styleCase.cameraId;
    run.start(options);
    // The worker is stopped first, so that its own processor calls do not mix with the counts and
    // times taken below.
    run.stopWorker();
    ISensorController& controller = run.controller();
    // A pointer, not a copy: floor and the style_bytes counter read through it later, so the
    // configuration must stay loaded until then.
    const char* style = SensorControllerProbe::sysConf(controller).szUIStyle;
    const auto figure = [&] {
        std::string document = controller.getUIStyleFile();
        benchmark::DoNotOptimize(document);
    };
    const auto floor = [&] { parseAndPrint(style); };

    // Cleared so that calls holds only what is logged while messagesOf works. Both counts are
    // taken once, before the timed loop, so they do not grow with the number of iterations.
    simisp::clearCalls();
    const int messages = messagesOf(run.root(), figure);
    const size_t calls = simisp::calls().size();
    FigureTimer timer;
    for (auto _ : state) {
        timer.measure(state, figure, floor);
        // Keeps the call log from growing over the iterations; it stands outside the measured
        // step.
        simisp::clearCalls();
    }
    timer.report(state);
    state.counters["style_bytes"] = static_cast<double>(std::char_traits<char>::length(style));
    state.counters[kCallsCounter] = static_cast<double>(calls);
    state.counters[kMessagesCounter] = messages;
}

// The initialiser runs before main, so the benchmarks are registered by the time the library looks
// for them. With UseManualTime the reported time is the one handed over per iteration, not that of
// the whole loop body.
const bool kRegistered = [] {
    for (const StyleCase& styleCase : kStyleCases)
        benchmark::RegisterBenchmark(styleCase.name, BM_UiDocument, styleCase)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    return true;
}();

} // namespace
