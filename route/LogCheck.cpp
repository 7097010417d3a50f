#include "route/LogCheck.h"

#include <charconv>
#include <cstring>
#include <memory>

#include "car/DriveLog.h"

namespace route {
namespace {

constexpr std::size_t KeptLineBytes = 64;
constexpr std::size_t ChunkSize = 64u * 1024u;

// One component: "-" and digits in decimal; too many digits read as 2, out of range like any other.
std::optional<long long> ParseComponent(std::string_view text)
{
    long long value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    const auto [next, error] = std::from_chars(begin, end, value);
    if (next != end)
        return std::nullopt;
    if (error == std::errc::result_out_of_range)
        return 2; // digits, only too many of them
    if (error != std::errc())
        return std::nullopt;
    return value;
}

LogFault Landed(Landing landing)
{
    switch (landing) {
    case Landing::Outside:
        return LogFault::Outside;
    case Landing::Wall:
        return LogFault::Wall;
    case Landing::Start:
        return LogFault::Start;
    case Landing::Landed:
        return LogFault::Landed;
    case Landing::NoPath:
        return LogFault::NoPath;
    case Landing::Free:
    case Landing::Goal:
        break;
    }
    return LogFault::None;
}

// Replays line after line; stops at the first fault.
class Replay {
public:
    explicit Replay(const Track& track)
    {
        if (track.Start())
            drive_.emplace(track);
        else
            result_.fault = LogFault::NoStart;
    }

    bool Failed() const { return result_.fault != LogFault::None; }

    void Line(std::string_view line, bool longerThanKept)
    {
        ++result_.lines;
        // No line the window writes is longer than five bytes.
        const ParsedLine parsed = longerThanKept ? ParsedLine{LogFault::Malformed, {}} : ParseLogLine(line);
        if (parsed.fault != LogFault::None)
            return Fail(parsed.fault, line);

        RouteDrive& drive = *drive_;
        if (parsed.acceleration == Acceleration{0, 0} && drive.BoxedIn()) {
            drive.Stop();
            ++result_.stops;
            lastArrived_ = false;
            return;
        }
        const Landing landing = drive.Classify(parsed.acceleration);
        if (const LogFault fault = Landed(landing); fault != LogFault::None)
            return Fail(fault, line);
        drive.Move(parsed.acceleration);
        ++result_.moves;
        lastArrived_ = landing == Landing::Goal;
        if (lastArrived_ && !result_.goalAtLine)
            result_.goalAtLine = result_.lines;
    }

    LogCheckResult Finish()
    {
        if (drive_) {
            result_.position = drive_->Position();
            result_.velocity = drive_->Velocity();
        }
        if (!Failed() && !lastArrived_)
            result_.fault = LogFault::EndsBeforeGoal;
        return result_;
    }

private:
    void Fail(LogFault fault, std::string_view line)
    {
        result_.fault = fault;
        result_.faultyLine = std::string(line.substr(0, KeptLineBytes));
    }

    std::optional<RouteDrive> drive_;
    LogCheckResult result_;
    bool lastArrived_ = false;
};

// Splits bytes arriving in chunks into lines, keeping at most KeptLineBytes + 1 bytes of each, so that
// a log of any size or shape takes little memory.
class LogLines {
public:
    explicit LogLines(Replay& replay) : replay_(replay) {}

    void Feed(std::string_view bytes)
    {
        while (!bytes.empty() && !replay_.Failed()) {
            const std::size_t lf = bytes.find('\n');
            Keep(bytes.substr(0, lf));
            if (lf == std::string_view::npos)
                return;
            EndLine();
            bytes.remove_prefix(lf + 1);
        }
    }

    void Finish()
    {
        if (open_ && !replay_.Failed())
            EndLine();
    }

private:
    void Keep(std::string_view part)
    {
        open_ = true;
        const std::size_t room = KeptLineBytes + 1 - std::min(line_.size(), KeptLineBytes + 1);
        line_.append(part.substr(0, room));
        cut_ = cut_ || part.size() > room;
    }

    void EndLine()
    {
        std::string_view line = line_;
        if (!cut_ && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        replay_.Line(line, cut_ || line.size() > KeptLineBytes);
        line_.clear();
        cut_ = false;
        open_ = false;
    }

    Replay& replay_;
    std::string line_;
    bool cut_ = false;
    bool open_ = false;
};

} // namespace

ParsedLine ParseLogLine(std::string_view line)
{
    const std::size_t comma = line.find(',');
    if (comma == std::string_view::npos)
        return {LogFault::Malformed, {}};
    const auto x = ParseComponent(line.substr(0, comma));
    const auto y = ParseComponent(line.substr(comma + 1));
    if (!x || !y)
        return {LogFault::Malformed, {}};
    const bool inRange = *x >= -1 && *x <= 1 && *y >= -1 && *y <= 1;
    if (!inRange)
        return {LogFault::OutOfRange, {}};
    const Acceleration a{static_cast<int>(*x), static_cast<int>(*y)};
    // In range, only the very line the window writes: no leading zeros, no "-0".
    if (line != car::DriveLogLine(a.x, a.y))
        return {LogFault::Malformed, {}};
    return {LogFault::None, a};
}

LogCheckResult CheckLog(const Track& track, files::ByteSource& log)
{
    Replay replay(track);
    LogLines lines(replay);
    const auto buffer = std::make_unique_for_overwrite<char[]>(ChunkSize);
    while (!replay.Failed()) {
        const std::size_t got = log.Read(buffer.get(), ChunkSize);
        if (got == 0)
            break;
        lines.Feed(std::string_view(buffer.get(), got));
    }
    lines.Finish();
    return replay.Finish();
}

LogCheckResult CheckLog(const Track& track, std::string_view log)
{
    Replay replay(track);
    LogLines lines(replay);
    lines.Feed(log);
    lines.Finish();
    return replay.Finish();
}

} // namespace route
