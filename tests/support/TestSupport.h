#pragma once
// What every test suite shares: the worked example, maps written as rows of text, byte sources in
// memory, temporary folders and the one writer of files. Plain C++: the engine suites link no Qt.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Printers.h"
#include "files/ByteSource.h"
#include "map/Grid.h"
#include "map/TextLines.h"

namespace testing_support {

// The worked example: 12 x 5, a ring of walls, the start "S" at (2, 3) in the middle of the left side,
// the goal "C" at (12, 3) in the middle of the right-hand wall, reached in four moves whose log lines
// are WorkedExampleLog. As a map file holds it, every line ended by CR LF.
inline constexpr std::string_view WorkedExampleMap = "XXXXXXXXXXXX\r\n"
                                                     "X..........X\r\n"
                                                     "XS.........C\r\n"
                                                     "X..........X\r\n"
                                                     "XXXXXXXXXXXX\r\n";
inline const std::vector<std::string> WorkedExampleLog = {"1,1", "1,-1", "1,0", "1,-1"};
// The worked example loaded as the program loads a map file.
map::Grid WorkedExampleGrid();

// An L-shaped corridor, 22 x 13: along the bottom from the start at speed, then up the right-hand
// shaft to the goal at its top. The fastest way round the corner is a stop against the map's edge.
const std::vector<std::string>& LCorridorRows();

// A room whose one way in is forced: the start's only free neighbour leads into it, and the goal lies
// beyond the start, reachable only by landing on that neighbour again at a speed the room cannot give.
// A search that lets a route land twice finds a way; the rules allow none. 7 rows high.
std::vector<std::string> TrapRows(int roomWidth, int wallThickness);

// A maze of `cols` x `rows` cells: passages `corridor` cells wide between walls `wall` thick, carved
// depth first from the bottom left by a generator seeded with `seed`; the start at the bottom left,
// the goal at the top right.
std::vector<std::string> MazeRows(int cols, int rows, int corridor, int wall, unsigned seed);

// A grid sized to the rows and filled with them, top row first, as a map file would load.
map::Grid GridOf(const std::vector<std::string_view>& rows);
// The grid's cells row by row, '\0' shown as '_'.
std::vector<std::string> RowsOf(const map::Grid& grid);
std::vector<std::string> LinesOf(const map::TextLines& lines);

// Serves fixed bytes in reads of at most `readSize` bytes, counting what it served.
class MemorySource : public files::ByteSource {
public:
    explicit MemorySource(std::string bytes, std::size_t readSize = 7) : bytes_(std::move(bytes)), readSize_(readSize)
    {
    }
    std::size_t Read(char* buffer, std::size_t size) override;
    std::size_t Served() const { return offset_; }

private:
    std::string bytes_;
    std::size_t readSize_;
    std::size_t offset_ = 0;
};

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path Write(const std::string& name, std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

// Makes the folder the current directory for its lifetime.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::filesystem::path& folder);
    ~CurrentDirectory();
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

// Writes `bytes` to `file`, creating its folders, and gives the file `mode`; throws when it cannot.
void WriteFile(const std::filesystem::path& file, std::string_view bytes, unsigned mode = 0644);
std::string ReadWholeFile(const std::filesystem::path& path);
// The lines, each ended by CR LF, as the program writes its files.
std::string CrLfLines(const std::vector<std::string>& lines);
// The names in `folder` other than `expected`: a temporary file left behind shows up here.
std::vector<std::string> OtherEntries(const std::filesystem::path& folder, const std::vector<std::string>& expected);

// Runs `body` in a child process and returns its exit code (128 + the signal when one ended it); throws
// when no child can be started, so that a failed fork never reads as a child that passed.
int InChild(const std::function<int()>& body);
// In a child process: drops root to the ordinary user "nobody" (root reads and writes everything,
// so permission checks need one). False when that fails. Does nothing when not root.
bool BecomeOrdinaryUser();

} // namespace testing_support
