// The planner against a plain breadth-first search over (position, velocity) that stops where the map
// alone boxes the vehicle in (a stop costs no move), on the map classes that
// matter: a racetrack, random 255 x 255 fields with walls, and the largest map, open and with walls.
// Both searches run in the same process, one after the other; their peak heap is measured by counting
// every allocation. Prints one Markdown table; exits 1 when a goal was missed.
//   bench_planner [--memory BYTES] [--maps FOLDER] [--only TEXT]
// --memory bounds both searches (default: the planner's own default budget); a plain search that would
// pass it is given up and reported as such. --maps is where racetrack.txt lies (default: the source's).
// --only runs the maps whose name contains TEXT.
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

#include "map/MapLoad.h"
#include "map/MapReader.h"
#include "map/TextLines.h"
#include "route/Planner.h"
#include "route/RouteRules.h"

// Every heap allocation of the process, so that each search's peak can be read off.
namespace {
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};
std::size_t budgetBytes = route::DefaultMemoryBudget;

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

// The plain search, as simple as it can be written.
struct PlainResult {
    int moves = -1; // -1: no route
    std::size_t states = 0;
    bool overBudget = false;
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

// All nine cells a move could land on are blocking by the map alone: the collision predictor stops.
bool StaticallyBoxed(const route::Track& track, const State& s)
{
    if (s.vx == 0 && s.vy == 0)
        return false; // a stop at rest changes nothing
    for (int ax = -1; ax <= 1; ++ax)
        for (int ay = -1; ay <= 1; ++ay)
            if (!route::IsBlocking(
                    track.At(static_cast<long long>(s.x) + s.vx + ax, static_cast<long long>(s.y) + s.vy + ay)))
                return false;
    return true;
}

// Breadth first; a stop costs no move, so the state it stops in is found together with the state that
// stops, at the same distance (a boxed-in state has no move of its own).
PlainResult PlainSearch(const route::Track& track)
{
    PlainResult result;
    const State start{track.Start()->x, track.Start()->y, 0, 0};
    std::queue<State> queue;
    std::unordered_map<State, State, StateHash> parent;
    const auto found = [&](const State& s, const State& from) {
        if (!parent.emplace(s, from).second)
            return;
        queue.push(s);
        const State stopped{s.x, s.y, 0, 0};
        if (StaticallyBoxed(track, s) && parent.emplace(stopped, s).second)
            queue.push(stopped);
    };
    found(start, start);
    while (!queue.empty()) {
        const State s = queue.front();
        queue.pop();
        for (int ax = -1; ax <= 1; ++ax) {
            for (int ay = -1; ay <= 1; ++ay) {
                const State next{s.x + s.vx + ax, s.y + s.vy + ay, s.vx + ax, s.vy + ay};
                const char cell = track.At(next.x, next.y);
                if (cell == 'C') {
                    int moves = 1;
                    for (State back = s; !(back == start); back = parent.at(back))
                        moves += StaticallyBoxed(track, parent.at(back)) ? 0 : 1; // from a boxed state: a stop
                    result.moves = moves;
                    result.states = parent.size();
                    return result;
                }
                if (route::IsLandable(cell))
                    found(next, s);
            }
        }
        if (liveBytes > budgetBytes) {
            result.overBudget = true;
            break;
        }
    }
    result.states = parent.size();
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

// A field of `cols` x `rows` with the start near the bottom left and the goal near the top right.
// Walls: single cells with the given density, and as many straight wall segments of 3 to 40 cells.
std::vector<std::string> Field(int cols, int rows, double density, int segments, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::string> field(rows, std::string(cols, '.'));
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

} // namespace

int main(int argc, char** argv)
{
    std::string maps = TRASOBOT_MAPS;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--memory")
            budgetBytes = std::stoull(argv[i + 1]);
        else if (option == "--maps")
            maps = argv[i + 1];
        else if (option == "--only")
            only = argv[i + 1];
    }

    struct Case {
        std::string name;
        map::Grid grid;
    };
    std::vector<Case> cases;
    {
        const map::TextLines lines = map::ReadMapFile(maps + "/racetrack.txt");
        map::Grid grid;
        map::LoadMapIntoGrid(lines, grid);
        cases.push_back({"racetrack 30 x 33", grid});
    }
    for (unsigned seed = 1; seed <= 3; ++seed)
        cases.push_back(
            {"255 x 255, 30 % walls, seed " + std::to_string(seed), GridOf(Field(255, 255, 0.30, 0, seed))});
    cases.push_back({"255 x 255, 10 % walls + 600 wall lines", GridOf(Field(255, 255, 0.10, 600, 7))});
    cases.push_back({"4096 x 255 open", GridOf(Field(4096, 255, 0.0, 0, 1))});
    cases.push_back({"4096 x 255, 30 % walls", GridOf(Field(4096, 255, 0.30, 0, 1))});
    cases.push_back({"4096 x 255, 10 % walls + 10000 wall lines", GridOf(Field(4096, 255, 0.10, 10000, 2))});

    std::printf("Budget for either search: %s\n\n", Size(budgetBytes).c_str());
    std::printf("| map | moves | planner time | planner peak | states settled | plain time | plain peak | plain states "
                "| speed-up | memory ratio | goals |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
    bool allMet = true;
    for (const Case& c : cases) {
        if (c.name.find(only) == std::string::npos)
            continue;
        const route::Track track(c.grid);
        route::PlanResult plan;
        route::PlanOptions options;
        options.memoryBudget = budgetBytes;
        const Measured planner = Measure(3, [&] { plan = route::Plan(track, options); });
        PlainResult plain;
        const Measured reference = Measure(1, [&] { plain = PlainSearch(track); });

        const int planMoves = plan.outcome == route::PlanOutcome::Route ? plan.moves : -1;
        std::string plainTime = Time(reference.seconds);
        std::string speedUp;
        std::string memory;
        std::string goals;
        if (plain.overBudget) {
            plainTime = "gave up after " + plainTime;
            speedUp = "-";
            memory = "-";
            goals = plan.outcome == route::PlanOutcome::Route ? "plain search cannot finish" : "MISSED";
            allMet = allMet && plan.outcome == route::PlanOutcome::Route;
        } else {
            const double speed = reference.seconds / planner.seconds;
            const double ratio = static_cast<double>(planner.peak) / static_cast<double>(reference.peak);
            char text[32];
            std::snprintf(text, sizeof text, "%.0fx", speed);
            speedUp = text;
            std::snprintf(text, sizeof text, "%.4f", ratio);
            memory = text;
            const bool met = speed >= 10 && ratio <= 0.25 && planMoves == plain.moves;
            goals = met ? "met" : "MISSED";
            allMet = allMet && met;
        }
        const std::string plainMoves = plain.overBudget ? "-" : std::to_string(plain.moves);
        std::printf("| %s | %d (plain %s) | %s | %s | %llu | %s | %s | %zu | %s | %s | %s |\n", c.name.c_str(),
                    planMoves, plainMoves.c_str(), Time(planner.seconds).c_str(), Size(planner.peak).c_str(),
                    static_cast<unsigned long long>(plan.settled), plainTime.c_str(), Size(reference.peak).c_str(),
                    plain.states, speedUp.c_str(), memory.c_str(), goals.c_str());
        std::fflush(stdout);
    }
    return allMet ? 0 : 1;
}
