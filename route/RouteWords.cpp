/*
 * Builds Czech sentences from counts and from the result of a log check. Plural picks the word
 * form, LinesText joins three such counts, and VerdictText either wraps FaultText's sentence or
 * reports the arrival. Log bytes reach the text only through Printable, so a malformed line cannot
 * break the UTF-8 around it.
 */
#include "route/RouteWords.h"

#include <cstdio>

namespace route {

// One, two to four, and the rest: 3 gives "řádky", while 0, 5 and 22 all give "řádků".
std::string Plural(long long count, const char* one, const char* twoToFour, const char* many)
{
    const char* word = count == 1 ? one : count >= 2 && count <= 4 ? twoToFour : many;
    return std::to_string(count) + " " + word;
}

std::string LinesText(long long lines, long long moves, long long stops)
{
    return Plural(lines, "řádek", "řádky", "řádků") + " (" + Plural(moves, "tah", "tahy", "tahů") + ", " +
           Plural(stops, "zastavení", "zastavení", "zastavení") + ")";
}

std::string LinesText(const LogCheckResult& result)
{
    const auto count = [](std::size_t n) { return static_cast<long long>(n); };
    return LinesText(count(result.lines), count(result.moves), count(result.stops));
}

std::string Printable(std::string_view bytes)
{
    std::string shown;
    for (const char c : bytes) {
        // Without the unsigned cast, a byte such as 0xC5 could turn negative where char is signed
        // and print as FFFFFFC5. The backslash is escaped too, as \x5C, so an escape in the output
        // never stands for literal text.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            shown += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        }
    }
    return shown;
}

std::string FaultText(const LogCheckResult& result)
{
    // For a fault tied to a line, result.lines is that line's number; NoStart and EndsBeforeGoal
    // leave this prefix out.
    const std::string at = "Řádek " + std::to_string(result.lines) + " „" + Printable(result.faultyLine) + "“ ";
    switch (result.fault) {
    case LogFault::None:
        break;
    case LogFault::NoStart:
        return "Mapa nemá start (S), jízdu nelze přehrát.";
    case LogFault::Malformed:
        return at + "není zrychlení ve tvaru „ax,ay“.";
    case LogFault::OutOfRange:
        return at + "má zrychlení mimo -1 až 1.";
    case LogFault::Outside:
        return at + "vyjíždí mimo mapu.";
    case LogFault::Wall:
        return at + "přistává na zakázaném políčku (X).";
    case LogFault::Landed:
        return at + "přistává na políčku, kde už trasobot byl.";
    case LogFault::Start:
        return at + "přistává na startu (S).";
    case LogFault::NoPath:
        return at + "přistává na políčku, které není cesta.";
    case LogFault::EndsBeforeGoal:
        if (result.lines == 0)
            return "Záznam je prázdný: trasobot nedojel do cíle.";
        return "Záznam končí před cílem, po řádku " + std::to_string(result.lines) + ".";
    }
    // Reached for LogFault::None, whose case only breaks.
    return {};
}

std::string VerdictText(const LogCheckResult& result)
{
    if (!result.Valid())
        return "Záznam není platný. " + FaultText(result);
    // Without a recorded first arrival the last line stands in, so the extra clause is dropped.
    // With 12 lines and a first arrival at 9, both numbers are named.
    const std::size_t first = result.goalAtLine.value_or(result.lines);
    std::string text = "Záznam je platný: trasobot je v cíli na řádku " + std::to_string(result.lines);
    if (first != result.lines)
        text += "; poprvé byl v cíli na řádku " + std::to_string(first);
    return text + ".";
}

} // namespace route
