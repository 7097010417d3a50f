/*
 * Turns accelerations into log lines and builds the whole file in memory before handing it over
 * for writing.
 */
#include "car/DriveLog.h"

#include "files/SafeWrite.h"

namespace car {

std::string DriveLogLine(std::int32_t accX, std::int32_t accY)
{
    return std::to_string(accX) + "," + std::to_string(accY);
}

std::string DriveLogBytes(const map::TextLines& log)
{
    std::string bytes;
    // Room for CR LF too: 3 lines add 6 bytes.
    bytes.reserve(log.TextSize() + 2 * log.Count());
    log.ForEachLine([&bytes](std::string_view line) {
        bytes.append(line);
        bytes.append("\r\n");
    });
    return bytes;
}

void SaveDriveLog(const map::TextLines& log)
{
    files::ReplaceFile(DriveLogFileName, DriveLogBytes(log));
}

} // namespace car
