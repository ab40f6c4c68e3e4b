// The matcher's core in memory: intake, book and report formatting on a
// workload of each shape, with no system calls. Reports messages per
// second; every run includes a whole Session's setup and teardown.
#include <benchmark/benchmark.h>

#include <string>

#include "message_loop.h"
#include "workload.h"

namespace {

// Counts what it is given and keeps nothing, so formatting is all it costs.
class CountingSink final : public LineSink {
 public:
  void put(std::string_view line) override { bytes += line.size(); }
  size_t bytes = 0;
};

void run_shape(benchmark::State& state, Shape shape) {
  const auto messages = static_cast<int32_t>(state.range(0));
  const std::string input = make_workload(shape, messages, 1);
  size_t bytes = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    Session session;
    MemorySource source(input);
    CountingSink out;
    CountingSink err;
    benchmark::DoNotOptimize(run_matcher(session, source, out, err));
    bytes = out.bytes;
  }
  state.SetItemsProcessed(state.iterations() * messages);
  state.counters["report_bytes"] = static_cast<double>(bytes);
}

void BM_Market(benchmark::State& state) {
  run_shape(state, Shape::kMarket);
}
void BM_Deep(benchmark::State& state) {
  run_shape(state, Shape::kDeep);
}
void BM_Wide(benchmark::State& state) {
  run_shape(state, Shape::kWide);
}
void BM_Realistic(benchmark::State& state) {
  run_shape(state, Shape::kRealistic);
}

// 100k, 1M and 10M messages, so that the growth of the cost with the book
// shows.
BENCHMARK(BM_Market)->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Deep)->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wide)->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Realistic)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
