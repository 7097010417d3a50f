#pragma once
// The Czech words of routes and log checks, shared by trasobot-cli and the window so that both say the
// same thing in the same words. UTF-8.
#include <string>
#include <string_view>

#include "route/LogCheck.h"

namespace route {

// The count with the Czech word of its plural form: Plural(3, "tah", "tahy", "tahů") is "3 tahy".
std::string Plural(long long count, const char* one, const char* twoToFour, const char* many);

// "12 řádků (11 tahů, 1 zastavení)": a route's length is its lines, moves and stops alike.
std::string LinesText(long long lines, long long moves, long long stops);
// The same of the lines a log check replayed.
std::string LinesText(const LogCheckResult& result);

// A log's bytes fit to show: every byte that is not printable ASCII, and the backslash, read as \xHH.
std::string Printable(std::string_view bytes);

// What is wrong with a log, naming its line ("Řádek 3 „2,0“ má zrychlení mimo -1 až 1."); empty for a
// valid log.
std::string FaultText(const LogCheckResult& result);

// The verdict in one sentence. A drive may go on past a goal, as the window's does: the log then ends at
// a later goal, and the first arrival is named too.
std::string VerdictText(const LogCheckResult& result);

} // namespace route
