// The planner against a plain breadth-first search over (position, velocity), on the map classes that
// matter: a racetrack, random 255 x 255 fields, and on the largest map (4096 x 255) open fields, random
// walls, vertical and horizontal serpentines, ring tracks and mazes, all generated here. Both searches
// run in the same process, one after the other; their peak heap is measured by counting every
// allocation. Prints one Markdown table; exits 1 when a goal was missed. Meant to run pinned to two
// cores: taskset -c 0,1 bench_planner.
//   bench_planner [--memory BYTES] [--time SECONDS] [--plain-time SECONDS] [--maps FOLDER] [--only TEXT]
//                 [--save FOLDER]
// --memory bounds both searches (default 1 GiB), --time the planner (default 10 s) and --plain-time the
// plain search (default 60 s); a plain search that would pass either is given up and reported as such.
// --maps is where racetrack.txt lies (default: the source's). --only runs the maps whose name holds TEXT.
// --save writes each chosen map into FOLDER as a map file named after it, and measures
// nothing, so that `trasobot-cli plan` can be run on it.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <queue>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "TestSupport.h"
#include "map/MapLoad.h"
#include "map/MapReader.h"
#include "map/TextLines.h"
#include "route/Planner.h"
#include "route/RouteRules.h"

// Every heap allocation of the process, so that each search's peak can be read off.
namespace {
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};
std::size_t budgetBytes = std::size_t{1} << 30;

void Count(void* p)
{
    const std::size_t now = liveBytes += malloc_usable_size(p);
    std::size_t peak = peakBytes;
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {}
}
} // namespace

// The replacements below pair malloc with free themselves; GCC cannot see that through operator new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p)
        throw std::bad_alloc();
    Count(p);
    return p;
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void operator delete(void* p) noexcept
{
    if (!p)
        return;
    liveBytes -= malloc_usable_size(p);
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    operator delete(p);
}

namespace {

// The plain search, as simple as it can be written: breadth first over (position, velocity), landing
// twice allowed, one line per move and per stop, a stop where the map alone (or the vehicle's own cell
// at a speed of one) boxes the vehicle in.
struct PlainResult {
    int lines = -1; // -1: no route
    std::size_t states = 0;
    bool gaveUp = false;
};

struct State {
    int x, y, vx, vy;
    bool operator==(const State&) const = default;
};
struct StateHash {
    std::size_t operator()(const State& s) const
    {
        return std::hash<long long>()((((static_cast<long long>(s.x) * 8192 + s.y) * 512 + s.vx) * 512) + s.vy);
    }
};

bool Boxed(const route::Track& track, const State& s)
{
    if (s.vx == 0 && s.vy == 0)
        return false; // a stop at rest changes nothing
    for (int ax = -1; ax <= 1; ++ax) {
        for (int ay = -1; ay <= 1; ++ay) {
            const long long x = static_cast<long long>(s.x) + s.vx + ax;
            const long long y = static_cast<long long>(s.y) + s.vy + ay;
            if (!route::IsBlocking(track.At(x, y)) && !(x == s.x && y == s.y))
                return false;
        }
    }
    return true;
}

PlainResult PlainSearch(const route::Track& track, std::chrono::steady_clock::time_point deadline)
{
    PlainResult result;
    const State start{track.Start()->x, track.Start()->y, 0, 0};
    std::vector<State> layer{start};
    std::unordered_map<State, int, StateHash> seen{{start, 0}};
    for (int lines = 1; !layer.empty(); ++lines) {
        std::vector<State> next;
        const auto reach = [&](const State& s) {
            if (seen.emplace(s, lines).second)
                next.push_back(s);
        };
        for (const State& s : layer) {
            if (Boxed(track, s))
                reach({s.x, s.y, 0, 0});
            for (int ax = -1; ax <= 1; ++ax) {
                for (int ay = -1; ay <= 1; ++ay) {
                    const State moved{s.x + s.vx + ax, s.y + s.vy + ay, s.vx + ax, s.vy + ay};
                    const char cell = track.At(moved.x, moved.y);
                    if (cell == 'C') {
                        result.lines = lines;
                        result.states = seen.size();
                        return result;
                    }
                    if (route::IsLandable(cell) && !(moved.x == s.x && moved.y == s.y))
                        reach(moved);
                }
            }
            if (liveBytes > budgetBytes || std::chrono::steady_clock::now() > deadline) {
                result.gaveUp = true;
                result.states = seen.size();
                return result;
            }
        }
        layer = std::move(next);
    }
    result.states = seen.size();
    return result;
}

struct Measured {
    double seconds = 0;
    std::size_t peak = 0;
};

// The best of `runs` times; the peak of the first run.
template <class Run>
Measured Measure(int runs, Run&& run)
{
    Measured measured{1e300, 0};
    for (int i = 0; i < runs; ++i) {
        const std::size_t before = liveBytes;
        peakBytes = before;
        const auto begin = std::chrono::steady_clock::now();
        run();
        const auto end = std::chrono::steady_clock::now();
        measured.seconds = std::min(measured.seconds, std::chrono::duration<double>(end - begin).count());
        if (i == 0)
            measured.peak = peakBytes - before;
    }
    return measured;
}

map::Grid GridOf(const std::vector<std::string>& rows)
{
    map::TextLines lines;
    for (const std::string& row : rows)
        lines.Add(row);
    map::Grid grid;
    if (!map::LoadMapIntoGrid(lines, grid))
        std::abort();
    return grid;
}

using Rows = std::vector<std::string>;

// A field of `cols` x `rows` with the start near the bottom left and the goal near the top right.
// Walls: single cells with the given density, and as many straight wall segments of 3 to 40 cells.
Rows Field(int cols, int rows, double density, int segments, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Rows field(rows, std::string(cols, '.'));
    for (std::string& row : field)
        for (char& c : row)
            c = unit(random) < density ? 'X' : '.';
    for (int i = 0; i < segments; ++i) {
        const int length = 3 + static_cast<int>(random() % 38);
        const bool across = random() % 2 == 0;
        int col = static_cast<int>(random() % cols);
        int row = static_cast<int>(random() % rows);
        for (int k = 0; k < length && col < cols && row < rows; ++k) {
            field[row][col] = 'X';
            (across ? col : row) += 1;
        }
    }
    field[rows - 2][1] = 'S';
    field[1][cols - 2] = 'C';
    return field;
}

// Corridors `corridor` cells wide between walls `wall` cells thick, each wall open by one corridor's
// width at alternate ends: the start at the first corridor's foot, the goal at the last one's.
// `vertical`: the corridors run from the bottom to the top.
Rows Serpentine(int cols, int rows, int corridor, int wall, bool vertical)
{
    const int across = vertical ? cols : rows; // the axis the walls stand along
    const int along = vertical ? rows : cols;
    std::vector<std::string> cells(static_cast<std::size_t>(across), std::string(static_cast<std::size_t>(along), '.'));
    int walls = 0;
    int last = 0;
    for (int at = corridor; at + wall + corridor <= across; at += corridor + wall, ++walls) {
        const bool openAtFar = walls % 2 == 0;
        for (int i = at; i < at + wall; ++i)
            for (int k = 0; k < along; ++k)
                if (openAtFar ? k < along - corridor : k >= corridor)
                    cells[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] = 'X';
        last = at + wall;
    }
    for (int i = last + corridor; i < across; ++i)
        cells[static_cast<std::size_t>(i)].assign(static_cast<std::size_t>(along), 'X');
    cells[0][0] = 'S';
    cells[static_cast<std::size_t>(last + corridor - 1)][walls % 2 == 0 ? 0 : static_cast<std::size_t>(along - 1)] =
        'C';
    // cells[i][k]: i across the walls, k along them; rows of the map top first.
    Rows map(rows, std::string(cols, '.'));
    for (int i = 0; i < across; ++i)
        for (int k = 0; k < along; ++k)
            (vertical ? map[static_cast<std::size_t>(rows - 1 - k)][static_cast<std::size_t>(i)]
                      : map[static_cast<std::size_t>(rows - 1 - i)][static_cast<std::size_t>(k)]) =
                cells[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
    return map;
}

// A ring `lane` cells wide round a block of wall, closed by a wall across the lane just ahead of the
// start, thicker than any speed the map allows, so that the goal behind it is reached only the long way
// round.
Rows Ring(int cols, int rows, int lane)
{
    Rows map(rows, std::string(cols, 'X'));
    for (int r = 1; r < rows - 1; ++r)
        for (int c = 1; c < cols - 1; ++c)
            if (r <= lane || r >= rows - 1 - lane || c <= lane || c >= cols - 1 - lane)
                map[r][c] = '.';
    const int thickness = 100;
    const int barrier = cols / 2 - thickness / 2;
    for (int r = rows - 1 - lane; r < rows - 1; ++r)
        for (int c = barrier; c < barrier + thickness; ++c)
            map[r][c] = 'X';
    map[rows - 2][barrier - 1] = 'C';
    map[rows - 2][barrier + thickness] = 'S';
    return map;
}

std::string Size(std::size_t bytes)
{
    char text[32];
    if (bytes >= (std::size_t{1} << 30))
        std::snprintf(text, sizeof text, "%.2f GiB", static_cast<double>(bytes) / (1 << 30));
    else if (bytes >= (std::size_t{1} << 20))
        std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
    else
        std::snprintf(text, sizeof text, "%.0f KiB", static_cast<double>(bytes) / 1024);
    return text;
}

std::string Time(double seconds)
{
    char text[32];
    if (seconds >= 1)
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    else if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
    else
        std::snprintf(text, sizeof text, "%.0f us", seconds * 1e6);
    return text;
}

struct Case {
    std::string name;
    std::function<Rows()> rows;
    double seconds = 10; // the target
    // Against the plain search where it finishes; not for a map without a route, where the plain
    // search, which lets a route land twice, finds one.
    bool againstPlain = true;
};

struct Budgets {
    std::chrono::seconds planner;
    std::chrono::seconds plain;
};

std::vector<Case> Cases(const std::string& maps)
{
    std::vector<Case> cases;
    cases.push_back({"racetrack 30 x 33", [&] {
                         const map::TextLines lines = map::ReadMapFile(maps + "/racetrack.txt");
                         Rows rows;
                         for (std::size_t i = 0; i < lines.Count(); ++i)
                             rows.emplace_back(lines.Line(i));
                         return rows;
                     }});
    cases.push_back({"trap 10 x 7", [] { return testing_support::TrapRows(4, 1); }, 0.5, false});
    cases.push_back({"trap 12 x 7", [] { return testing_support::TrapRows(6, 1); }, 0.5, false});
    for (unsigned seed = 1; seed <= 3; ++seed)
        cases.push_back(
            {"255 x 255, 30 % walls, seed " + std::to_string(seed), [=] { return Field(255, 255, 0.30, 0, seed); }});
    cases.push_back({"255 x 255, 10 % walls + 600 wall lines", [] { return Field(255, 255, 0.10, 600, 7); }});
    const int W = 4096;
    const int H = 255;
    cases.push_back({"4096 x 255 open", [=] { return Field(W, H, 0.0, 0, 1); }});
    cases.push_back({"4096 x 255, 10 % walls", [=] { return Field(W, H, 0.10, 0, 1); }});
    cases.push_back({"4096 x 255, 30 % walls", [=] { return Field(W, H, 0.30, 0, 1); }});
    cases.push_back({"4096 x 255, 10 % walls + 10000 wall lines", [=] { return Field(W, H, 0.10, 10000, 2); }});
    for (const bool vertical : {true, false})
        for (const auto& [corridor, wall] : std::vector<std::pair<int, int>>{{2, 1}, {2, 10}, {4, 5}, {6, 1}, {6, 10}})
            cases.push_back({std::string("4096 x 255, ") + (vertical ? "vertical" : "horizontal") +
                                 " serpentine, corridors " + std::to_string(corridor) + ", walls " +
                                 std::to_string(wall),
                             [=] { return Serpentine(W, H, corridor, wall, vertical); }});
    for (const int lane : {5, 20})
        cases.push_back({"4096 x 255 ring, lanes " + std::to_string(lane), [=] { return Ring(W, H, lane); }});
    cases.push_back({"4096 x 255 maze, passages 3, walls 1", [=] { return testing_support::MazeRows(W, H, 3, 1, 5); }});
    cases.push_back({"4096 x 255 maze, passages 4, walls 4", [=] { return testing_support::MazeRows(W, H, 4, 4, 6); }});
    cases.push_back(
        {"4096 x 255 maze, passages 3, walls 12", [=] { return testing_support::MazeRows(W, H, 3, 12, 7); }});

    return cases;
}

// Runs both searches on the case's map and prints its row; whether the planner met its targets.
bool MeasureCase(const Case& c, const Budgets& budgets)
{
    const map::Grid grid = GridOf(c.rows());
    const route::Track track(grid);
    route::PlanResult plan;
    route::PlanOptions options;
    options.memoryBudget = budgetBytes;
    options.timeBudget = budgets.planner;
    const Measured planner = Measure(1, [&] { plan = route::Plan(track, options); });
    PlainResult plain;
    const Measured reference =
        Measure(1, [&] { plain = PlainSearch(track, std::chrono::steady_clock::now() + budgets.plain); });

    const bool decided = plan.outcome == route::PlanOutcome::Route || plan.outcome == route::PlanOutcome::NoRoute;
    std::string plainLines = plain.lines < 0 ? "none" : std::to_string(plain.lines);
    std::string plainTimeText = Time(reference.seconds);
    std::string speedUp = "-";
    std::string memory = "-";
    bool met = decided && planner.seconds <= c.seconds && planner.peak <= (std::size_t{1} << 30);
    if (plain.gaveUp || !c.againstPlain) {
        plainLines = plain.gaveUp ? "-" : plainLines;
        plainTimeText = plain.gaveUp ? "gave up after " + plainTimeText : plainTimeText;
    } else {
        const double speed = reference.seconds / planner.seconds;
        const double ratio = static_cast<double>(planner.peak) / static_cast<double>(reference.peak);
        char text[32];
        std::snprintf(text, sizeof text, "%.1fx", speed);
        speedUp = text;
        std::snprintf(text, sizeof text, "%.3f", ratio);
        memory = text;
        met = met && speed >= 10 && ratio <= 0.25;
    }
    const char* outcomes[] = {"route", "no route", "no start", "over budget", "cancelled"};
    std::printf("| %s | %s%s | %d (%d) | %d | %s | %s | %llu | %s | %s | %s | %s | %s | %s |\n", c.name.c_str(),
                outcomes[static_cast<int>(plan.outcome)],
                plan.exceeded == route::Budget::Time     ? " (time)"
                : plan.exceeded == route::Budget::Memory ? " (memory)"
                                                         : "",
                plan.lines, plan.stops, plan.lowerBound, Time(planner.seconds).c_str(), Size(planner.peak).c_str(),
                static_cast<unsigned long long>(plan.settled), plainLines.c_str(), plainTimeText.c_str(),
                plain.gaveUp ? "-" : Size(reference.peak).c_str(), speedUp.c_str(), memory.c_str(),
                met ? "met" : "MISSED");
    std::fflush(stdout);
    return met;
}

// Writes the case's map as `FOLDER/NAME.txt`: the name's words joined by dashes, its commas and "%" left
// out ("4096-x-255-maze-passages-3-walls-12.txt").
void SaveMap(const Case& c, const std::string& folder)
{
    std::string name;
    for (const char ch : c.name) {
        if (ch == ',' || ch == '%')
            continue;
        if (ch != ' ')
            name += ch;
        else if (!name.empty() && name.back() != '-')
            name += '-';
    }
    const std::string path = folder + "/" + name + ".txt";
    std::ofstream out(path, std::ios::binary);
    for (const std::string& row : c.rows())
        out << row << '\n';
    if (!out.flush())
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    else
        std::printf("%s\n", path.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    std::string maps = TRASOBOT_MAPS;
    std::string only;
    std::string save;
    std::chrono::seconds timeBudget{10};
    std::chrono::seconds plainTime{60};
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--memory")
            budgetBytes = std::stoull(argv[i + 1]);
        else if (option == "--maps")
            maps = argv[i + 1];
        else if (option == "--only")
            only = argv[i + 1];
        else if (option == "--time")
            timeBudget = std::chrono::seconds(std::stoll(argv[i + 1]));
        else if (option == "--plain-time")
            plainTime = std::chrono::seconds(std::stoll(argv[i + 1]));
        else if (option == "--save")
            save = argv[i + 1];
    }
    if (!save.empty()) {
        for (const Case& c : Cases(maps))
            if (c.name.find(only) != std::string::npos)
                SaveMap(c, save);
        return 0;
    }

    std::printf("Budgets: %s of memory for either search, %lld s for the planner, %lld s for the plain search\n\n",
                Size(budgetBytes).c_str(), static_cast<long long>(timeBudget.count()),
                static_cast<long long>(plainTime.count()));
    std::printf("| map | outcome | lines (stops) | lower bound | planner time | planner peak | states settled | plain "
                "lines | plain time | plain peak | speed-up | memory ratio | goals |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    bool allMet = true;
    for (const Case& c : Cases(maps))
        if (c.name.find(only) != std::string::npos)
            allMet = MeasureCase(c, {timeBudget, plainTime}) && allMet;
    return allMet ? 0 : 1;
}
