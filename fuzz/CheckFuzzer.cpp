// Any bytes as a drive log, on a small map taken from the front of the input, checked against a plain
// replay of the route rules kept beside the real check: the same verdict, at the same line, with the
// same counts and the same final position. A log found valid checks the same once written as the
// window writes it.
//
// Input: one byte for the width (1 to 8), one for the height (1 to 6), a byte per cell, then the log.
#include <array>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzInput.h"
#include "map/MapLoad.h"
#include "map/TextLines.h"
#include "route/LogCheck.h"

namespace {

// A choice is a byte modulo 10, so three in ten are '.' and two are 'X'. Input that has run out
// gives '.'. The space belongs to none of the model's three classes, which makes a landing on it
// end as NoPath.
constexpr std::array<char, 10> CellChoices = {'.', '.', '.', 'X', 'X', ':', 'C', 'S', 'A', ' '};

// On a fault, `lines` already counts the faulty line, while the counts, position and velocity are
// those left by the last good one.
struct Expected {
    route::LogFault fault = route::LogFault::None;
    std::size_t lines = 0;
    std::size_t moves = 0;
    std::size_t stops = 0;
    // Line numbers start at 1, which leaves 0 free to stand for an absent goalAtLine in
    // ExpectSame.
    std::size_t goalAt = 0; // 0: none
    int x = 0, y = 0, vx = 0, vy = 0;
};

// The rules as plainly as they can be read: the map as rows of text, the cells landed on as a set.
struct Model {
    std::vector<std::string> rows; // top row first
    int width = 0;
    int height = 0;

    // y grows upwards: with height 6, y = 6 reads rows[0] and y = 1 reads rows[5]. Cells off the
    // map read as walls, so a caller that must tell the two apart has to test the range itself.
    FUZZ_MODEL char At(int x, int y) const
    {
        if (x < 1 || y < 1 || x > width || y > height)
            return 'X';
        return rows[height - y][x - 1];
    }

    // ModelAgreesWithMapChars compares these three with the map's own classes for all 256
    // characters, so a change there has to be made here as well.
    static bool Goal(char c) { return c == 'C'; }
    static bool Blocked(char c) { return c == 'X' || c == 'S' || c == 'A'; }
    static bool Free(char c) { return c == '.' || c == ':'; }

    // Malformed, out of range, or the acceleration.
    FUZZ_MODEL static route::LogFault Parse(const std::string& line, int& ax, int& ay)
    {
        static const std::vector<std::string> forms = {"1,1",  "1,0",  "1,-1", "0,1",  "0,0",
                                                       "0,-1", "-1,1", "-1,0", "-1,-1"};
        for (const std::string& form : forms) {
            if (line == form) {
                const auto comma = form.find(',');
                ax = std::stoi(form.substr(0, comma));
                ay = std::stoi(form.substr(comma + 1));
                return route::LogFault::None;
            }
        }
        // Length is judged before content: a 65-character line is malformed even if it holds two
        // huge integers.
        if (line.size() > 64)
            return route::LogFault::Malformed;
        // Two integers in decimal, at least one of them beyond -1 .. 1, are out of range.
        const auto comma = line.find(',');
        // Only the first comma splits the line. In "1,2,3" the second part is "2,3", which fails
        // the digit test.
        if (comma == std::string::npos)
            return route::LogFault::Malformed;
        // Held back until both parts have proved to be integers, so "5,x" is malformed and not out
        // of range.
        bool outside = false;
        for (const std::string& part : {line.substr(0, comma), line.substr(comma + 1)}) {
            const std::size_t digitsFrom = !part.empty() && part[0] == '-' ? 1 : 0;
            if (part.size() == digitsFrom)
                return route::LogFault::Malformed;
            for (std::size_t i = digitsFrom; i < part.size(); ++i)
                if (part[i] < '0' || part[i] > '9')
                    return route::LogFault::Malformed;
            const std::string digits = part.substr(digitsFrom);
            // Comparing digits as text avoids overflow on long numbers. "007" becomes "7" and is
            // outside; "-00" becomes "0" and is inside.
            const auto firstNonZero = digits.find_first_not_of('0');
            const std::string significant = firstNonZero == std::string::npos ? "0" : digits.substr(firstNonZero);
            outside = outside || significant.size() > 1 || significant[0] > '1';
        }
        // Integers within range that match none of the nine forms, such as "01,0" or "-0,0", end
        // up malformed.
        return outside ? route::LogFault::OutOfRange : route::LogFault::Malformed;
    }

    FUZZ_MODEL Expected Replay(std::string_view log) const
    {
        Expected e;
        bool found = false;
        // Later finds overwrite earlier ones, so with several starts the rightmost column wins,
        // and within it the lowest row.
        for (int col = 0; col < width; ++col)
            for (int row = 0; row < height; ++row)
                if (rows[row][col] == 'S') {
                    e.x = col + 1;
                    e.y = height - row;
                    found = true;
                }
        // Without a start the log is not looked at, so `lines` stays 0 even if its first line is
        // malformed.
        if (!found) {
            e.fault = route::LogFault::NoStart;
            e.x = e.y = 0;
            return e;
        }
        std::vector<std::string> lines;
        std::string current;
        bool open = false;
        for (const char c : log) {
            if (c == '\n') {
                // One '\r' is dropped per line; a second stays and makes the line malformed. Blank
                // lines are kept, and Parse rejects them too.
                if (!current.empty() && current.back() == '\r')
                    current.pop_back();
                lines.push_back(current);
                current.clear();
                open = false;
            } else {
                current += c;
                open = true;
            }
        }
        // Text after the last '\n' is still a line, but a log ending in '\n' gains no empty one.
        if (open) {
            if (!current.empty() && current.back() == '\r')
                current.pop_back();
            lines.push_back(current);
        }
        std::set<std::pair<int, int>> landed;
        // Tells whether the latest line ended on a goal, so an empty log ends before the goal.
        bool arrived = false;
        for (const std::string& line : lines) {
            ++e.lines;
            int ax = 0;
            int ay = 0;
            if (const route::LogFault fault = Parse(line, ax, ay); fault != route::LogFault::None) {
                e.fault = fault;
                return e;
            }
            const auto blocked = [&](int x, int y) {
                const char c = At(x, y);
                return Blocked(c) || landed.count({x, y}) != 0;
            };
            // "0,0" is a stop only when all nine cells in reach are blocked; otherwise it is a
            // move at unchanged speed. From (1,1) with velocity (-3,0) the reach is x -3 to -1,
            // all off the map, so the car stops where it is.
            if (ax == 0 && ay == 0) {
                bool all = true;
                for (int i = -1; i <= 1; ++i)
                    for (int j = -1; j <= 1; ++j)
                        all = all && blocked(e.x + e.vx + i, e.y + e.vy + j);
                if (all) {
                    e.vx = e.vy = 0;
                    ++e.stops;
                    arrived = false;
                    continue;
                }
            }
            // The new velocity applies to this same step: from (2,2) at (1,0), "1,1" gives
            // velocity (2,1) and lands on (4,3).
            const int nvx = e.vx + ax;
            const int nvy = e.vy + ay;
            const int nx = e.x + nvx;
            const int ny = e.y + nvy;
            const char c = At(nx, ny);
            // Must come before the wall test, because At returns 'X' off the map and Outside would
            // be reported as Wall.
            if (nx < 1 || ny < 1 || nx > width || ny > height)
                e.fault = route::LogFault::Outside;
            else if (c == 'X')
                e.fault = route::LogFault::Wall;
            else if (c == 'S')
                e.fault = route::LogFault::Start;
            else if (Free(c) && landed.count({nx, ny}))
                e.fault = route::LogFault::Landed;
            else if (!Free(c) && !Goal(c))
                e.fault = route::LogFault::NoPath;
            // Leaves before the state is updated, so the refused move shows in neither position
            // nor velocity.
            if (e.fault != route::LogFault::None)
                return e;
            e.vx = nvx;
            e.vy = nvy;
            e.x = nx;
            e.y = ny;
            ++e.moves;
            arrived = Goal(c);
            // Keeps the first arrival; the drive may go on and reach a goal again.
            if (arrived && e.goalAt == 0)
                e.goalAt = e.lines;
            // Goals are left out, so they can be landed on more than once.
            if (!arrived)
                landed.insert({nx, ny});
        }
        if (!arrived)
            e.fault = route::LogFault::EndsBeforeGoal;
        return e;
    }
};

void ExpectSame(const route::LogCheckResult& result, const Expected& expected)
{
    FUZZ_CHECK(result.fault == expected.fault);
    FUZZ_CHECK(result.lines == expected.lines);
    FUZZ_CHECK(result.moves == expected.moves);
    FUZZ_CHECK(result.stops == expected.stops);
    FUZZ_CHECK(result.goalAtLine.value_or(0) == expected.goalAt);
    if (expected.fault == route::LogFault::NoStart)
        return;
    FUZZ_CHECK(result.position.x == expected.x && result.position.y == expected.y);
    FUZZ_CHECK(result.velocity.x == expected.vx && result.velocity.y == expected.vy);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Static, so the 256 comparisons run once per process.
    static const bool modelAgrees = fuzzing::ModelAgreesWithMapChars<Model>();
    FUZZ_CHECK(modelAgrees);
    fuzzing::InputBytes input(data, size);
    Model model;
    model.width = 1 + input.Byte() % 8;
    model.height = 1 + input.Byte() % 6;
    map::TextLines lines;
    for (int row = 0; row < model.height; ++row) {
        std::string text;
        for (int col = 0; col < model.width; ++col)
            text += CellChoices[input.Byte() % CellChoices.size()];
        // The same row goes to the model and to the loader, so both start from one map.
        model.rows.push_back(text);
        lines.Add(text);
    }
    map::Grid grid;
    FUZZ_CHECK(map::LoadMapIntoGrid(lines, grid));
    const route::Track track(grid);
    const std::string_view log = input.Rest();

    const route::LogCheckResult result = route::CheckLog(track, log);
    ExpectSame(result, model.Replay(log));
    // A faulty line is counted in `lines` but is neither a move nor a stop.
    FUZZ_CHECK(result.moves + result.stops <= result.lines);
    if (result.Valid()) {
        FUZZ_CHECK(result.moves + result.stops == result.lines && result.goalAtLine.has_value());
        // Written again as the window writes a log: the same drive.
        std::string rewritten;
        std::size_t start = 0;
        // Runs one past the end to flush an unterminated last line: "1,0\n0,0" becomes
        // "1,0\r\n0,0\r\n". The size test comes first, so log[i] is not read there.
        for (std::size_t i = 0; i <= log.size(); ++i) {
            if (i == log.size() || log[i] == '\n') {
                std::string_view line = log.substr(start, i - start);
                if (!line.empty() && line.back() == '\r')
                    line.remove_suffix(1);
                // A valid log has no blank lines, so this drops only the empty piece after a final
                // '\n' and the line count stays equal.
                if (!line.empty())
                    rewritten.append(line).append("\r\n");
                start = i + 1;
            }
        }
        const route::LogCheckResult again = route::CheckLog(track, rewritten);
        FUZZ_CHECK(again.Valid() && again.lines == result.lines && again.position == result.position);
    }
    return 0;
}
