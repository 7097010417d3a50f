// `trasobot-cli check`'s log check against a plain loop that splits and parses the same lines, on a long
// valid log across the largest map (the window's own drive across the benchmark's largest map never
// reaches its goal, so the log is made for the purpose). Both read the same bytes, from memory and from
// the log file in the page cache; each figure is the median of many runs, the check and the plain loop
// taking turns so that a noisy moment of the machine hits both alike.
//   bench_check [memory] [file]     the figures named (default: both)
//   bench_check --write FOLDER      writes the map and the log into FOLDER (mapa.txt, vystup.txt) and
//                                   exits, for timing `trasobot-cli check` on them as a whole process
// Prints Markdown rows; exits 1 when a figure missed its target, 2 when the benchmark could not run.
#include <time.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "MapFiles.h"
#include "Reference.h"
#include "Report.h"
#include "Timing.h"
#include "car/DriveLog.h"
#include "files/ByteSource.h"
#include "map/Coordinates.h"
#include "map/Grid.h"
#include "map/MapLoad.h"
#include "map/MapReader.h"
#include "route/LogCheck.h"
#include "route/RouteRules.h"

namespace {

constexpr int Runs = 41;

// A long valid drive across the largest open map (walls only round the edge): from the start at the
// bottom left it snakes up row pair by row pair, weaving between the two rows at speeds 1 and 2 with
// every kind of line a drive writes but the stop, and ends on the goal where the rows run out.
struct Drive {
    std::string mapText;
    std::string log; // CR LF line ends, as the window writes them
    std::size_t lines = 0;
};

Drive SnakeDrive()
{
    constexpr int width = bench::LargestCols;
    constexpr int height = bench::LargestRows;
    constexpr map::MapPoint start{2, 2};
    Drive drive;
    map::MapPoint position = start;
    map::MapPoint velocity{0, 0};
    const auto move = [&](int ax, int ay) {
        velocity.x += ax;
        velocity.y += ay;
        position.x += velocity.x;
        position.y += velocity.y;
        drive.log += car::DriveLogLine(ax, ay) + "\r\n";
        ++drive.lines;
    };
    move(1, 0);
    for (int direction = 1, base = start.y;; direction = -direction, base += 2) {
        // One weave, 8 cells on: up a row at speed 2, on at 1 twice, down at 2, on at 1 twice.
        while (position.x + 8 * direction >= 2 && position.x + 8 * direction <= width - 1) {
            const int d = direction;
            for (const auto& [ax, ay] : {std::pair{d, 1}, {-d, -1}, {0, 0}, {d, -1}, {-d, 1}, {0, 0}})
                move(ax, ay);
        }
        if (base + 3 > height - 1)
            break;
        // The turn into the next row pair, ending at speed 1 the other way.
        move(-direction, 1);
        move(-direction, 0);
        move(0, -1);
    }
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            const map::MapPoint cell = map::ToMapPoint({col, row}, height);
            const bool edge = row == 0 || col == 0 || row == height - 1 || col == width - 1;
            drive.mapText += edge ? 'X' : cell == start ? 'S' : cell == position ? 'C' : '.';
        }
        drive.mapText += "\r\n";
    }
    return drive;
}

// The peer, as plain as a parse can be: each line cut at LF (and CR), its two numbers read around the
// comma. Returns a sum of what it read, so that nothing is optimised away.
long long PlainParse(std::string_view bytes)
{
    long long sum = 0;
    while (!bytes.empty()) {
        std::size_t end = bytes.find('\n');
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(std::min(end + 1, bytes.size()));
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::size_t comma = line.find(',');
        int x = 0;
        int y = 0;
        std::from_chars(line.data(), line.data() + comma, x);
        std::from_chars(line.data() + comma + 1, line.data() + line.size(), y);
        sum += 3 * x + y;
    }
    return sum;
}

void Require(const route::LogCheckResult& result, std::size_t lines)
{
    if (!result.Valid() || result.lines != lines)
        throw std::runtime_error("the check does not find the benchmark log valid");
}

struct Times {
    std::vector<double> check;
    std::vector<double> plain;
};

// The processor time the calling thread spends in `work`, in seconds. A check runs for several
// milliseconds, as long as the scheduler's slice: on cores shared with other processes a run in wall
// time would often include another process's whole slice, and the longer of two runs more often.
template <class Work>
double ThreadTimeOf(Work&& work)
{
    const auto now = [] {
        timespec time{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
    };
    const double start = now();
    work();
    return now() - start;
}

template <class Check, class Plain>
Times Alternate(Check&& check, Plain&& plain)
{
    Times times;
    long long sink = 0;
    for (int run = 0; run < Runs; ++run) {
        times.check.push_back(ThreadTimeOf(check));
        times.plain.push_back(ThreadTimeOf([&] { sink += plain(); }));
    }
    if (sink == 0)
        throw std::runtime_error("the plain loop read nothing");
    return times;
}

void Report(const char* what, const Times& times, const char* referenceWhat, std::size_t lines)
{
    const double check = bench::Median(times.check);
    const double plain = bench::Median(times.plain);
    bench::ReportAtMost(what, bench::Seconds(check), referenceWhat, bench::Seconds(plain), 2);
    std::fprintf(stderr, "%s: %.1f ns a line against %.1f ns (%zu lines)\n", what,
                 check * 1e9 / static_cast<double>(lines), plain * 1e9 / static_cast<double>(lines), lines);
}

int Run(int argc, char** argv)
{
    const Drive drive = SnakeDrive();
    if (argc == 3 && std::string_view(argv[1]) == "--write") {
        const std::string folder = argv[2];
        for (const auto& [name, bytes] : {std::pair{"mapa.txt", &drive.mapText}, {"vystup.txt", &drive.log}}) {
            std::ofstream out(folder + "/" + name, std::ios::binary);
            if (!(out << *bytes))
                throw std::runtime_error("cannot write " + folder + "/" + name);
        }
        return 0;
    }
    testing_support::TemporaryFolder folder;
    map::Grid grid;
    if (!map::LoadMapIntoGrid(map::ReadMapFile(folder.Write("mapa.txt", drive.mapText).string()), grid))
        throw std::runtime_error("the benchmark map fails the shape check");
    const route::Track track(grid);
    const std::string logPath = folder.Write("vystup.txt", drive.log).string();
    Require(route::CheckLog(track, drive.log), drive.lines);

    if (bench::FigureWanted(argc, argv, "memory")) {
        const Times times =
            Alternate([&] { Require(route::CheckLog(track, std::string_view(drive.log)), drive.lines); },
                      [&] { return PlainParse(drive.log); });
        Report("check: a valid drive log in memory (across 4096 x 255)", times,
               "plain loop: split the lines, parse both numbers", drive.lines);
    }
    if (bench::FigureWanted(argc, argv, "file")) {
        const Times times = Alternate(
            [&] {
                const auto source = files::OpenForReading(logPath);
                Require(route::CheckLog(track, *source), drive.lines);
            },
            [&] {
                const bench::FileBytes bytes = bench::ReadWhole(logPath);
                return PlainParse(std::string_view(bytes.bytes.get(), bytes.size));
            });
        Report("check: the same log from its file (page cache warm)", times, "read the file whole, then the plain loop",
               drive.lines);
    }
    return bench::AllMet() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_check: %s\n", error.what());
        return 2;
    }
}
