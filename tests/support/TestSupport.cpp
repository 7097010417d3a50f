/*
 * Supplies test maps and wraps the system resources that tests borrow. Maps start as rows of text,
 * fixed or generated, and become grids through the engine's own loader; RowsOf and LinesOf turn
 * results back into strings for comparison. Temporary folders and the current directory are tied
 * to objects whose destructors undo the change and ignore errors. InChild confines process-wide
 * changes, such as the one BecomeOrdinaryUser makes, to a forked copy.
 */
#include "TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

#include "map/MapLoad.h"
#include "map/MapReader.h"

namespace testing_support {

map::Grid WorkedExampleGrid()
{
    MemorySource source{std::string(WorkedExampleMap)};
    map::Grid grid;
    if (!map::LoadMapIntoGrid(map::ReadLines(source), grid))
        throw std::logic_error("WorkedExampleGrid: the worked example does not load");
    return grid;
}

const std::vector<std::string>& LCorridorRows()
{
    // Built once on first use and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<std::string> rows = {
        "XXXXXXXXXXXXXXXXXXXXXX", "XXXXXXXXXXXXXXXXXXXXCX", "XXXXXXXXXXXXXXXXXXXX.X", "XXXXXXXXXXXXXXXXXXXX.X",
        "XXXXXXXXXXXXXXXXXXXX.X", "XXXXXXXXXXXXXXXXXXXX.X", "XXXXXXXXXXXXXXXXXXXX.X", "XXXXXXXXXXXXXXXXXXXX.X",
        "XXXXXXXXXXXXXXXXXXXX.X", "XXXXXXXXXXXXXXXXXXXX.X", "XXXXXXXXXXXXXXXXXXXX.X", "XS...................X",
        "XXXXXXXXXXXXXXXXXXXXXX",
    };
    return rows;
}

std::vector<std::string> TrapRows(int roomWidth, int wallThickness)
{
    const std::string room(static_cast<std::size_t>(roomWidth), '.');
    const std::string wall(static_cast<std::size_t>(wallThickness), 'X');
    // All rows must have equal length. With roomWidth 3 and wallThickness 2 this row is
    // X...XXXX.X, and the middle one below is X....SXX.C, both 10 characters.
    std::vector<std::string> rows(7, "X" + room + "XX" + wall + ".X");
    rows.front() = rows.back() = std::string(rows[1].size(), 'X');
    rows[3] = "X" + room + ".S" + wall + ".C";
    return rows;
}

// Carves a maze by a depth-first walk with backtracking. Each cell is opened from exactly one
// neighbour, so exactly one path of cells joins any two of them. The sizes must leave at least one
// cell in each direction.
std::vector<std::string> MazeRows(int cols, int rows, int corridor, int wall, unsigned seed)
{
    const int pitch = corridor + wall;
    // With 21 columns, corridor 2 and wall 1 the pitch is 3 and (21 - 1) / 3 gives 6 cells; the 2
    // columns left over stay wall.
    const int mazeCols = (cols - wall) / pitch;
    const int mazeRows = (rows - wall) / pitch;
    std::vector<std::string> map(static_cast<std::size_t>(rows), std::string(static_cast<std::size_t>(cols), 'X'));
    const auto open = [&](int c0, int r0, int width, int height) {
        for (int r = r0; r < r0 + height; ++r)
            for (int c = c0; c < c0 + width; ++c)
                map[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = '.';
    };
    std::mt19937 random(seed);
    std::vector<char> visited(static_cast<std::size_t>(mazeCols * mazeRows), 0);
    std::vector<int> stack{0};
    visited[0] = 1;
    open(wall, wall, corridor, corridor);
    while (!stack.empty()) {
        const int cell = stack.back();
        const int mc = cell % mazeCols;
        const int mr = cell / mazeCols;
        int choices[4];
        int count = 0;
        const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (int d = 0; d < 4; ++d) {
            const int nc = mc + steps[d][0];
            const int nr = mr + steps[d][1];
            if (nc >= 0 && nr >= 0 && nc < mazeCols && nr < mazeRows &&
                !visited[static_cast<std::size_t>(nr * mazeCols + nc)])
                choices[count++] = d;
        }
        // A dead end: the walk steps back to the previous cell, and the maze is finished when the
        // stack runs empty.
        if (count == 0) {
            stack.pop_back();
            continue;
        }
        // The standard fixes the output of mt19937 but not that of its distributions, so the plain
        // remainder gives the same maze for a seed with every library.
        const int d = choices[random() % static_cast<unsigned>(count)];
        const int nc = mc + steps[d][0];
        const int nr = mr + steps[d][1];
        visited[static_cast<std::size_t>(nr * mazeCols + nc)] = 1;
        // Starting from the smaller cell makes one rectangle serve both directions. Between cells
        // 1 and 2, with corridor 2 and wall 1, c0 is 4 and the width 5: columns 4 to 8 cover both
        // cells and the wall at 6.
        const int c0 = wall + std::min(mc, nc) * pitch;
        const int r0 = wall + std::min(mr, nr) * pitch;
        open(c0, r0, steps[d][0] != 0 ? pitch + corridor : corridor, steps[d][1] != 0 ? pitch + corridor : corridor);
        stack.push_back(nr * mazeCols + nc);
    }
    map[static_cast<std::size_t>(wall + (mazeRows - 1) * pitch)][static_cast<std::size_t>(wall)] = 'S';
    map[static_cast<std::size_t>(wall)][static_cast<std::size_t>(wall + (mazeCols - 1) * pitch)] = 'C';
    return map;
}

map::Grid GridOf(const std::vector<std::string_view>& rows)
{
    map::TextLines lines;
    for (std::string_view row : rows)
        lines.Add(row);
    map::Grid grid;
    if (!map::LoadMapIntoGrid(lines, grid))
        throw std::invalid_argument("GridOf: rows of different lengths");
    return grid;
}

std::vector<std::string> RowsOf(const map::Grid& grid)
{
    std::vector<std::string> rows;
    for (int row = 0; row < grid.RowCount(); ++row) {
        std::string text;
        for (int col = 0; col < grid.ColCount(); ++col) {
            const char c = grid.CharAt(col, row);
            // A null character would be invisible in a failure message, so it is shown as an
            // underscore.
            text += c == '\0' ? '_' : c;
        }
        rows.push_back(text);
    }
    return rows;
}

std::vector<std::string> LinesOf(const map::TextLines& lines)
{
    std::vector<std::string> result;
    for (std::size_t i = 0; i < lines.Count(); ++i)
        result.emplace_back(lines.Line(i));
    return result;
}

std::size_t MemorySource::Read(char* buffer, std::size_t size)
{
    // readSize_ forces short reads: 10 bytes with a readSize_ of 4 and a larger buffer arrive as
    // 4, 4 and 2, then 0 for the end.
    const std::size_t n = std::min({size, readSize_, bytes_.size() - offset_});
    std::memcpy(buffer, bytes_.data() + offset_, n);
    offset_ += n;
    return n;
}

TemporaryFolder::TemporaryFolder()
{
    // mkdtemp replaces the six X's in place, so it needs a writable string, which afterwards holds
    // the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "trasobot-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    // A test may have taken away the owner's rights to the folder, and without them its entries
    // could not be removed.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TemporaryFolder::Write(const std::string& name, std::string_view bytes) const
{
    const auto path = path_ / name;
    WriteFile(path, bytes);
    return path;
}

CurrentDirectory::CurrentDirectory(const std::filesystem::path& folder) : previous_(std::filesystem::current_path())
{
    std::filesystem::current_path(folder);
}

CurrentDirectory::~CurrentDirectory()
{
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

void WriteFile(const std::filesystem::path& file, std::string_view bytes, unsigned mode)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check makes a failed final flush count as an error as well.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
    // The mode is set last, so a read-only one does not get in the way of writing the content.
    std::filesystem::permissions(file, static_cast<std::filesystem::perms>(mode));
}

std::string ReadWholeFile(const std::filesystem::path& path)
{
    // A file that cannot be opened gives an empty string, not an exception.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string CrLfLines(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

std::vector<std::string> OtherEntries(const std::filesystem::path& folder, const std::vector<std::string>& expected)
{
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(expected.begin(), expected.end(), name) == expected.end())
            others.push_back(name);
    }
    return others;
}

int InChild(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("cannot start a child process");
    // _exit keeps the child from running the parent's exit handlers or flushing its copied buffers
    // a second time.
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal reports as in a shell: SIGKILL, number 9, gives 137. An exit
    // status keeps only its low 8 bits.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool BecomeOrdinaryUser()
{
    constexpr uid_t Nobody = 65534;
    if (::geteuid() != 0)
        return true;
    // The group must change first, because after setuid the process no longer has the right to do
    // it. The step cannot be undone in this process.
    return ::setgid(Nobody) == 0 && ::setuid(Nobody) == 0;
}

} // namespace testing_support
