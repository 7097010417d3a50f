// The engine's hot paths on the largest map, each beside the physical limit it is held against.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "MapFiles.h"
#include "Reference.h"
#include "Report.h"
#include "car/CarState.h"
#include "car/StartLocator.h"
#include "car/StepRule.h"
#include "map/Grid.h"
#include "map/MapLoad.h"
#include "map/MapReader.h"

namespace {

const bench::MapFiles* maps = nullptr;

map::Grid LoadedGrid(const std::string& path)
{
    map::Grid grid;
    if (!map::LoadMapIntoGrid(map::ReadMapFile(path), grid))
        throw std::runtime_error("the benchmark map fails the shape check: " + path);
    return grid;
}

void ReadWholeReference(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::ReadWholeCountingLineEnds(maps->Largest()));
}
BENCHMARK(ReadWholeReference);

void ReadAndSplit(benchmark::State& state)
{
    for (auto _ : state) {
        map::TextLines lines = map::ReadMapFile(maps->Largest());
        benchmark::DoNotOptimize(lines.Count());
    }
}
BENCHMARK(ReadAndSplit);

// A load as the window makes it: the lines read replace those of the previous load, and the grid, which
// lives as long as the window, takes the new map.
void WholeLoad(benchmark::State& state)
{
    map::Grid grid;
    map::TextLines held;
    for (auto _ : state) {
        map::TextLines read = map::ReadMapFile(maps->Largest());
        held = std::move(read);
        benchmark::DoNotOptimize(map::LoadMapIntoGrid(held, grid));
        benchmark::DoNotOptimize(grid.CharAt(0, 0));
    }
}
BENCHMARK(WholeLoad);

void ScanReference(benchmark::State& state)
{
    const std::vector<char> bytes(static_cast<std::size_t>(bench::LargestCols) * bench::LargestRows, '.');
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::ScanOnce(bytes.data(), bytes.size()));
}
BENCHMARK(ScanReference);

void LocateStart(benchmark::State& state)
{
    const map::Grid grid = LoadedGrid(maps->Largest());
    car::CarState car;
    for (auto _ : state)
        benchmark::DoNotOptimize(car::LocateStart(car, grid));
    if (car.CarX != bench::LargestMapStart.col + 1)
        state.SkipWithError("the start was not found where the map has it");
}
BENCHMARK(LocateStart);

// One move from the start, undone before the next so that every iteration takes the same move.
void StepOn(benchmark::State& state, const std::string& path)
{
    map::Grid grid = LoadedGrid(path);
    car::CarState start;
    car::LocateStart(start, grid);
    map::TextLines log;
    for (auto _ : state) {
        car::CarState car = start;
        benchmark::DoNotOptimize(car::Step(car, grid, log));
        const map::GridIndex marked = map::ToGridIndex({car.CarX, car.CarY}, grid.RowCount());
        grid.SetCell(marked.col, marked.row, '.');
        if (log.Count() >= 1'000'000) {
            state.PauseTiming();
            log.Clear();
            state.ResumeTiming();
        }
    }
}
void StepOnLargest(benchmark::State& state)
{
    StepOn(state, maps->Largest());
}
void StepOnSmall(benchmark::State& state)
{
    StepOn(state, maps->Small());
}
BENCHMARK(StepOnLargest);
BENCHMARK(StepOnSmall);

// Keeps the median of every benchmark's repetitions, in seconds, and passes everything on to the
// console reporter for whoever wants the details.
class MedianCollector : public benchmark::ConsoleReporter {
public:
    bool ReportContext(const Context& context) override { return ConsoleReporter::ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred)
                medians[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

} // namespace

int main(int argc, char** argv)
{
    const bench::MapFiles files;
    maps = &files;

    // Defaults that the command line can override: several repetitions, interleaved, so that a noisy
    // moment of the machine hits the figure and its reference alike.
    std::vector<char*> args{argv[0]};
    std::string repetitions = "--benchmark_repetitions=9";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string minTime = "--benchmark_min_time=0.05";
    args.insert(args.end(), {repetitions.data(), interleave.data(), minTime.data()});
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 2;

    MedianCollector collector;
    collector.SetOutputStream(&std::cerr);
    collector.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    const auto median = [&](const char* name) { return bench::Seconds(collector.medians[name]); };
    const char* readWhole = "read whole, count line ends";
    bench::ReportAtMost("engine: read and split the map file (4096 x 255, page cache warm)", median("ReadAndSplit"),
                        readWhole, median("ReadWholeReference"), 3);
    bench::ReportAtMost("engine: whole load (read, check, fill the grid)", median("WholeLoad"), readWhole,
                        median("ReadWholeReference"), 4);
    bench::ReportAtMost("engine: locate the start", median("LocateStart"), "memchr over 4096 x 255 bytes",
                        median("ScanReference"), 2);
    bench::ReportAtMost("engine: one step (no window)", median("StepOnLargest"), "one step on 5 x 3",
                        median("StepOnSmall"), 1.2);
    return bench::AllMet() ? 0 : 1;
}
