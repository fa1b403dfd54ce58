// Whole-screen save and restore in the emulation, on the colour adapter:
// every cell is moved by itself after a wait for a retrace on the emulated
// status port, with interrupts off around the access, as on the real card.
#include <benchmark/benchmark.h>

#include "host/headless/headless.h"
#include "pc/machine.h"
#include "screen/direct.h"

namespace {

// Runs `copy` under the benchmark's loop on a fresh colour machine (mode 3)
// after the screen writer's start-up, and counts the status port's reads.
template <typename Copy>
void OnColourScreen(benchmark::State& state, Copy copy) {
  host::Headless h({3, {}});
  const host::RunResult r = h.Run([&] {
    screen::DetectVideo();
    if (screen::Video().ColorAdapter != 1) {
      state.SkipWithError("the writer did not find the colour adapter");
      return;
    }
    screen::ScreenImage image{};
    pc::Current().ResetCounters();
    for (auto _ : state) {
      copy(image);
      benchmark::DoNotOptimize(image.data());
      benchmark::ClobberMemory();
    }
    const pc::VideoCounters& counters = pc::Current().counters();
    const double calls = static_cast<double>(state.iterations());
    state.counters["port_reads_per_call"] = static_cast<double>(counters.port_reads) / calls;
    state.counters["cells_per_call"] = static_cast<double>(counters.accesses) / calls;
  });
  if (!r.returned) state.SkipWithError("the run ended early");
}

void BM_SaveScreen(benchmark::State& state) {
  OnColourScreen(state, [](screen::ScreenImage& image) { screen::SaveScreen(image); });
}
BENCHMARK(BM_SaveScreen)->Unit(benchmark::kMicrosecond);

void BM_RestoreScreen(benchmark::State& state) {
  OnColourScreen(state, [](screen::ScreenImage& image) { screen::RestoreScreen(image); });
}
BENCHMARK(BM_RestoreScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
