/*
 * Times updateDebugLevel and a single floorwork::checkControlFile in separate loops, each with one
 * device root alive throughout.
 */
#include <benchmark/benchmark.h>
#include "FloorWork.h"
#include "SensorDebug.h"
#include "TestSupport.h"
static void BM_Upd(benchmark::State& s){ DeviceRoot r; for (auto _ : s) updateDebugLevel(); }
static void BM_Chk(benchmark::State& s){ DeviceRoot r; for (auto _ : s) floorwork::checkControlFile(1); }
BENCHMARK(BM_Upd); BENCHMARK(BM_Chk);
