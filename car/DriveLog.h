#pragma once
#include <cstdint>
#include <string>

#include "map/TextLines.h"

namespace car {

inline constexpr const char* DriveLogFileName = "vystup.txt";

// The log line of one acceleration: "ax,ay" in plain decimal, e.g. "1,-1".
std::string DriveLogLine(std::int32_t accX, std::int32_t accY);

// Every line followed by CR LF, no byte-order mark.
std::string DriveLogBytes(const map::TextLines& log);

// Writes the log to "vystup.txt" in the current directory, replacing the old file all or nothing.
// Throws files::CreateError("vystup.txt") or files::WriteError; the log itself is never changed.
void SaveDriveLog(const map::TextLines& log);

} // namespace car
