#pragma once
// Replays a drive log from the start under the route rules, as a judge checks a log handed in.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "files/ByteSource.h"
#include "route/RouteRules.h"

namespace route {

enum class LogFault {
    None,
    NoStart,        // the map has no "S"
    Malformed,      // not "ax,ay" in plain decimal, or longer than 64 bytes
    OutOfRange,     // a component other than -1, 0, 1
    Outside,        // lands beyond the map's edge
    Wall,           // lands on "X"
    Landed,         // lands on a cell this drive has landed on before
    Start,          // lands on "S"
    NoPath,         // lands on another character, neither path nor goal
    EndsBeforeGoal, // the last line does not end on the goal
};

struct LogCheckResult {
    LogFault fault = LogFault::None;
    std::size_t lines = 0;                 // lines replayed, the faulty one included
    std::size_t moves = 0;                 // lines that moved the vehicle
    std::size_t stops = 0;                 // lines that were the collision predictor's stop
    std::optional<std::size_t> goalAtLine; // 1-based line of the first arrival at the goal
    std::string faultyLine;                // the faulty line's text (at most its first 64 bytes)
    map::MapPoint position;                // where the vehicle stands after the last good line
    map::MapPoint velocity;
    bool Valid() const { return fault == LogFault::None; }
};

// Lines end with LF or CR LF; a line end at the very end starts no line. A drive goes on past a goal as
// the window's does (the goal is never marked), and the log is valid when every line keeps the rules
// and the last one arrives at a goal. A "0,0" line when all nine cells are blocked is a stop.
LogCheckResult CheckLog(const Track& track, files::ByteSource& log);
LogCheckResult CheckLog(const Track& track, std::string_view log);

// The line's acceleration, or what is wrong with it (LogFault::Malformed or LogFault::OutOfRange).
struct ParsedLine {
    LogFault fault = LogFault::None;
    Acceleration acceleration;
};
ParsedLine ParseLogLine(std::string_view line);

} // namespace route
