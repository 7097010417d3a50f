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
    bytes.reserve(log.TextSize() + 2 * log.Count());
    for (std::size_t i = 0; i < log.Count(); ++i) {
        bytes.append(log.Line(i));
        bytes.append("\r\n");
    }
    return bytes;
}

void SaveDriveLog(const map::TextLines& log)
{
    files::ReplaceFile(DriveLogFileName, DriveLogBytes(log));
}

} // namespace car
