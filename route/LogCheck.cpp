#include "route/LogCheck.h"

#include <algorithm>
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

// The nine lines the window writes, "-1,-1" to "1,1", and nothing else: nearly every line of a log,
// recognised without parsing a number or building the line to compare with. Returns the acceleration
// as 3 * (ax + 1) + (ay + 1), or -1 for any other line: a small number rather than a struct, so that
// the hot path stays in registers.
int CanonicalLineCode(std::string_view line)
{
    std::size_t at = 0;
    // "-1", "0" or "1" from `at` on, plus 1; -1 for none.
    const auto component = [&line, &at] {
        if (at < line.size() && (line[at] == '0' || line[at] == '1'))
            return line[at++] - '0' + 1;
        if (at + 1 < line.size() && line[at] == '-' && line[at + 1] == '1') {
            at += 2;
            return 0;
        }
        return -1;
    };
    const int x = component();
    if (x < 0 || at == line.size() || line[at++] != ',')
        return -1;
    const int y = component();
    if (y < 0 || at != line.size())
        return -1;
    return 3 * x + y;
}

Acceleration FromCode(int code)
{
    return {code / 3 - 1, code % 3 - 1};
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
        const int code = CanonicalLineCode(line);
        if (code < 0) {
            // No line the window writes is longer than five bytes.
            return Fail(longerThanKept ? LogFault::Malformed : ParseLogLine(line).fault, line);
        }
        const Acceleration a = FromCode(code);

        RouteDrive& drive = *drive_;
        const Landing landing = drive.Classify(a);
        // A free landing for "0,0" is one of the nine cells, so the vehicle is not boxed in: most "0,0"
        // lines are cruising, and the nine cells are looked at only when this one is blocked.
        const bool landsFree = landing == Landing::Free || landing == Landing::Goal;
        if (a == Acceleration{0, 0} && !landsFree && drive.BoxedIn()) {
            drive.Stop();
            ++result_.stops;
            lastArrived_ = false;
            return;
        }
        if (const LogFault fault = Landed(landing); fault != LogFault::None)
            return Fail(fault, line);
        drive.Move(a);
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

// Splits bytes arriving in chunks into lines. A line that lies whole in a chunk goes to the replay as
// it lies there; only a line split between chunks is kept, at most KeptLineBytes + 1 bytes of it, so
// that a log of any size or shape takes little memory.
class LogLines {
public:
    explicit LogLines(Replay& replay) : replay_(replay) {}

    void Feed(std::string_view bytes)
    {
        const char* p = bytes.data();
        const char* const end = p + bytes.size();
        if (open_ && p != end) {
            const char* const lf = FindLineEnd(p, end);
            Keep(std::string_view(p, static_cast<std::size_t>(lf - p)));
            if (lf == end)
                return;
            EndKeptLine();
            p = lf + 1;
        }
        while (p != end && !replay_.Failed()) {
            const char* const lf = FindLineEnd(p, end);
            const std::string_view line(p, static_cast<std::size_t>(lf - p));
            if (lf == end)
                return Keep(line);
            Deliver(line.substr(0, KeptLineBytes + 1), line.size() > KeptLineBytes + 1);
            p = lf + 1;
        }
    }

    void Finish()
    {
        if (open_ && !replay_.Failed())
            EndKeptLine();
    }

private:
    // The LF that ends the line starting at `p`, or `end`. A line the window writes is a few bytes
    // long, shorter than what a call to memchr costs to set up; longer lines are left to memchr.
    static const char* FindLineEnd(const char* p, const char* end)
    {
        const char* const shortEnd = p + std::min<std::size_t>(static_cast<std::size_t>(end - p), 8);
        for (; p != shortEnd; ++p)
            if (*p == '\n')
                return p;
        const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        return lf ? static_cast<const char*>(lf) : end;
    }

    void Keep(std::string_view part)
    {
        open_ = true;
        const std::size_t room = KeptLineBytes + 1 - std::min(line_.size(), KeptLineBytes + 1);
        line_.append(part.substr(0, room));
        cut_ = cut_ || part.size() > room;
    }

    void EndKeptLine()
    {
        Deliver(line_, cut_);
        line_.clear();
        cut_ = false;
        open_ = false;
    }

    // `line` is at most KeptLineBytes + 1 bytes of the line, `cut` when the line went on beyond them.
    void Deliver(std::string_view line, bool cut)
    {
        if (!cut && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        replay_.Line(line, cut || line.size() > KeptLineBytes);
    }

    Replay& replay_;
    std::string line_;
    bool cut_ = false;
    bool open_ = false;
};

} // namespace

ParsedLine ParseLogLine(std::string_view line)
{
    if (const int code = CanonicalLineCode(line); code >= 0)
        return {LogFault::None, FromCode(code)};
    // Any other line is at fault; telling which fault takes the full parse.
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
