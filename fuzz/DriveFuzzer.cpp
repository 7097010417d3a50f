// Any grid, any car state, any number of steps, with the start located again now and then. Each step is
// checked against a plain reading of the step rule kept beside the real grid, and for the properties the
// competition depends on: no cell outside the map is read or written, every mark lands inside the map on
// the cell the vehicle ended on, that cell is the one that was read, and every log line is one of nine.
//
// Cells just outside the map (beyond the right and the bottom edge, where the grid still stores text)
// hold goals and paths, so reading one of them instead of a wall changes the outcome.
#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "car/CarState.h"
#include "car/StartLocator.h"
#include "car/StepRule.h"
#include "map/Grid.h"
#include "map/TextLines.h"

namespace {

constexpr int Margin = 8;
// What a map cell may hold; '\0' is a cell never written.
constexpr std::array<char, 12> CellChoices = {'.', 'X', ':', 'S', 'C', 'A', '.', 'X', ' ', 'x', '\0', '\xE9'};
constexpr std::array<char, 4> OutsideChoices = {'C', '.', ':', 'C'};

const std::set<std::string>& LogLineForms()
{
    static const std::set<std::string> forms = {"1,1", "1,0", "1,-1", "0,1", "0,0", "0,-1", "-1,1", "-1,0", "-1,-1"};
    return forms;
}

std::int32_t Wrapped(std::int64_t value)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// A car coordinate or velocity: near the map, anywhere, or close to either end of the 32-bit range.
std::int32_t StateValue(fuzzing::InputBytes& input, int near)
{
    switch (input.Byte() % 4) {
    case 0:
        return static_cast<std::int32_t>(input.InRange(-Margin, near + Margin));
    case 1:
        return input.Int32();
    case 2:
        return Wrapped(0x7FFFFFFFll - input.InRange(0, 16));
    default:
        return Wrapped(-0x80000000ll + input.InRange(0, 16));
    }
}

// The map and the cells around it, kept apart from the grid, and the rule applied to it cell by cell.
struct Model {
    int cols = 0;
    int rows = 0;
    int stride = 0;
    std::vector<char> cells; // (cols + Margin) x (rows + Margin), row-major
    car::CarState car;
    std::vector<std::string> log;
    char overwritten = '\0'; // what the cell held before the latest mark

    FUZZ_MODEL char& At(int col, int row) { return cells[static_cast<std::size_t>(row) * stride + col]; }

    // Outside the map every cell is a wall, whatever the grid keeps there.
    FUZZ_MODEL char Read(std::int64_t x, std::int64_t y)
    {
        if (x < 1 || x > cols || y < 1 || y > rows)
            return 'X';
        return At(static_cast<int>(x - 1), static_cast<int>(rows - y));
    }

    static bool Goal(char c) { return c == 'C'; }
    static bool Blocked(char c) { return c == 'X' || c == 'S' || c == 'A'; }
    static bool Free(char c) { return c == '.' || c == ':'; }

    FUZZ_MODEL void Apply(int ax, int ay)
    {
        car.AccX = ax;
        car.AccY = ay;
        car.VelX = Wrapped(std::int64_t{car.VelX} + ax);
        car.VelY = Wrapped(std::int64_t{car.VelY} + ay);
        car.CarX = Wrapped(std::int64_t{car.CarX} + car.VelX);
        car.CarY = Wrapped(std::int64_t{car.CarY} + car.VelY);
    }

    void Log()
    {
        char line[32];
        std::snprintf(line, sizeof line, "%d,%d", car.AccX, car.AccY);
        log.emplace_back(line);
    }

    FUZZ_MODEL car::StepOutcome Step()
    {
        // Element (i, j) of the window belongs to the acceleration (2 - i, 2 - j), turned into the
        // direction of travel on every axis whose velocity is negative.
        const int turnX = car.VelX < 0 ? -1 : 1;
        const int turnY = car.VelY < 0 ? -1 : 1;
        char window[4][4] = {};
        int accX[4][4] = {};
        int accY[4][4] = {};
        for (int i = 1; i <= 3; ++i) {
            for (int j = 1; j <= 3; ++j) {
                accX[i][j] = (2 - i) * turnX;
                accY[i][j] = (2 - j) * turnY;
                const std::int32_t x = Wrapped(std::int64_t{car.CarX} + car.VelX + accX[i][j]);
                const std::int32_t y = Wrapped(std::int64_t{car.CarY} + car.VelY + accY[i][j]);
                window[i][j] = Read(x, y);
            }
        }
        for (int i = 1; i <= 3; ++i) {
            for (int j = 1; j <= 3; ++j) {
                if (Goal(window[i][j])) {
                    Apply(accX[i][j], accY[i][j]);
                    Log();
                    return car::StepOutcome::Goal;
                }
            }
        }
        bool allBlocked = true;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j)
                allBlocked = allBlocked && Blocked(window[i][j]);
        if (allBlocked) {
            car.AccX = car.AccY = car.VelX = car.VelY = 0;
            Log();
            return car::StepOutcome::Stopped;
        }
        for (int i = 1; i <= 3; ++i) {
            for (int j = 1; j <= 3; ++j) {
                if (Free(window[i][j])) {
                    Apply(accX[i][j], accY[i][j]);
                    overwritten = At(car.CarX - 1, rows - car.CarY);
                    At(car.CarX - 1, rows - car.CarY) = 'A';
                    Log();
                    return car::StepOutcome::Moved;
                }
            }
        }
        return car::StepOutcome::Nothing;
    }

    // Column by column, each top down; the last start visited wins.
    FUZZ_MODEL bool LocateStart()
    {
        car.VelX = car.VelY = car.AccX = car.AccY = 0;
        bool found = false;
        for (int col = 0; col < cols; ++col) {
            for (int row = 0; row < rows; ++row) {
                if (At(col, row) == 'S') {
                    car.CarX = col + 1;
                    car.CarY = rows - row;
                    found = true;
                }
            }
        }
        return found;
    }
};

// Every write into the grid, as the grid reports it to its view.
class WriteRecorder : public map::GridListener {
public:
    struct Write {
        int col;
        int row;
        int count;
    };
    void GridResized() override { ++resizes; }
    void CellsChanged(int col, int row, int count) override { writes.push_back({col, row, count}); }
    std::vector<Write> writes;
    int resizes = 0;
};

// The map from the pattern, repeated as far as needed, and around it the cells the rule must never
// see. The grid is sized to cover those first, as a larger map loaded earlier would have left it, so
// that its store grows only once.
FUZZ_MODEL void BuildGrid(Model& model, map::Grid& grid, std::uint8_t outside, std::string_view pattern)
{
    grid.SetRowCount(model.rows + Margin);
    grid.SetColCount(model.cols + Margin);
    for (int row = 0; row < model.rows + Margin; ++row) {
        for (int col = 0; col < model.cols + Margin; ++col) {
            if (row < model.rows && col < model.cols)
                continue;
            const char c = OutsideChoices[(outside + col * 3 + row) % OutsideChoices.size()];
            grid.SetCell(col, row, c);
            model.At(col, row) = c;
        }
    }
    grid.SetRowCount(model.rows);
    grid.SetColCount(model.cols);
    std::size_t next = 0;
    for (int row = 0; row < model.rows; ++row) {
        for (int col = 0; col < model.cols; ++col) {
            char c = '.';
            if (!pattern.empty()) {
                c = CellChoices[static_cast<unsigned char>(pattern[next]) % CellChoices.size()];
                next = (next + 1) % pattern.size();
            }
            if (c != '\0')
                grid.SetCell(col, row, c);
            model.At(col, row) = c;
        }
    }
}

FUZZ_MODEL bool SameCells(Model& model, const map::Grid& grid)
{
    for (int row = 0; row < model.rows + Margin; ++row)
        for (int col = 0; col < model.cols + Margin; ++col)
            if (grid.CharAt(col, row) != model.At(col, row))
                return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool modelAgrees = fuzzing::ModelAgreesWithMapChars<Model>();
    FUZZ_CHECK(modelAgrees);
    fuzzing::InputBytes input(data, size);
    Model model;
    const std::uint8_t shape = input.Byte();
    if (shape < 8) {
        // The sizes at the limits: one cell wide or high, the most rows, the widest lines.
        constexpr std::array<int, 4> colChoices = {1, 2, 255, 4096};
        constexpr std::array<int, 4> rowChoices = {1, 2, 255, 254};
        model.cols = colChoices[shape % 4];
        model.rows = rowChoices[(shape / 4 + input.Byte()) % 4];
    } else {
        model.cols = static_cast<int>(input.InRange(1, 48));
        model.rows = static_cast<int>(input.InRange(1, 48));
    }
    model.stride = model.cols + Margin;
    model.cells.assign(static_cast<std::size_t>(model.stride) * (model.rows + Margin), '\0');

    const car::CarState initial{
        .CarX = StateValue(input, model.cols),
        .CarY = StateValue(input, model.rows),
        .VelX = StateValue(input, 4),
        .VelY = StateValue(input, 4),
        .AccX = StateValue(input, 1),
        .AccY = StateValue(input, 1),
    };
    model.car = initial;
    const int steps = static_cast<int>(input.InRange(0, 4000));
    int locateEvery = static_cast<int>(input.InRange(0, 64)); // 0: never
    // The plain search visits every cell: on the largest maps it runs seldom, to keep executions quick.
    if (locateEvery != 0 && model.cols * model.rows > 4096)
        locateEvery = std::max(locateEvery, 1000);
    const std::uint8_t outside = input.Byte();
    const std::string_view pattern = input.Rest();

    map::Grid grid;
    BuildGrid(model, grid, outside, pattern);

    WriteRecorder recorder;
    grid.SetListener(&recorder);
    car::CarState car = initial;
    map::TextLines log;
    for (int step = 0; step < steps; ++step) {
        if (locateEvery != 0 && step % locateEvery == locateEvery - 1) {
            const bool expectedFound = model.LocateStart();
            FUZZ_CHECK(car::LocateStart(car, grid) == expectedFound);
            FUZZ_CHECK(car == model.car);
        }
        recorder.writes.clear();
        const std::size_t logBefore = log.Count();
        const car::StepOutcome expected = model.Step();
        const car::StepOutcome outcome = car::Step(car, grid, log);
        FUZZ_CHECK(outcome == expected);
        FUZZ_CHECK(car == model.car);

        const bool moved = outcome == car::StepOutcome::Moved || outcome == car::StepOutcome::Goal;
        if (moved) {
            // The vehicle stands on a cell of the map, and before the step that cell was the goal or free.
            FUZZ_CHECK(car.CarX >= 1 && car.CarX <= model.cols && car.CarY >= 1 && car.CarY <= model.rows);
            const char was =
                outcome == car::StepOutcome::Moved ? model.overwritten : model.At(car.CarX - 1, model.rows - car.CarY);
            FUZZ_CHECK(outcome == car::StepOutcome::Goal ? was == 'C' : Model::Free(was));
        }
        if (outcome == car::StepOutcome::Moved) {
            // One mark, inside the map, on the vehicle's cell.
            FUZZ_CHECK(recorder.writes.size() == 1);
            const WriteRecorder::Write write = recorder.writes.front();
            FUZZ_CHECK(write.count == 1);
            FUZZ_CHECK(write.col >= 0 && write.col < model.cols && write.row >= 0 && write.row < model.rows);
            FUZZ_CHECK(write.col == car.CarX - 1 && write.row == model.rows - car.CarY);
            FUZZ_CHECK(grid.CharAt(write.col, write.row) == 'A');
        } else {
            FUZZ_CHECK(recorder.writes.empty());
        }

        if (outcome == car::StepOutcome::Nothing) {
            FUZZ_CHECK(log.Count() == logBefore);
        } else {
            FUZZ_CHECK(log.Count() == logBefore + 1);
            const std::string line(log.Line(logBefore));
            FUZZ_CHECK(LogLineForms().count(line) == 1);
            FUZZ_CHECK(line == model.log.back());
        }
    }
    FUZZ_CHECK(recorder.resizes == 0);
    FUZZ_CHECK(log.Count() == model.log.size());

    // Nothing but the marks changed, inside the map or out.
    grid.SetListener(nullptr);
    FUZZ_CHECK(SameCells(model, grid));
    return 0;
}
