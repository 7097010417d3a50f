#include <stdexcept>
#include <string>
#include <vector>

#include <QScrollBar>

#include "Report.h"
#include "Timing.h"
#include "WindowFigures.h"
#include "WindowHarness.h"
#include "app/Main.h"
#include "car/CarState.h"
#include "map/Coordinates.h"
#include "map/MapChars.h"

namespace bench {
namespace {

vcl::TStringGrid& Grid()
{
    return *Form1->SGMapa;
}

bool InView(map::GridIndex cell)
{
    return Grid().viewport()->rect().contains(Grid().CellRect(cell.col, cell.row));
}

map::GridIndex CarCell()
{
    return map::ToGridIndex({car::Car.CarX, car::Car.CarY}, Grid().Grid().RowCount());
}

// Clicks of "Krok", always the same move from `from`: the car is put back, the marked cell cleared and
// the view scrolled back between clicks, outside the timing. When the move leaves the view and the
// grid has not followed the car, the benchmark scrolls it there (one column further, as a view that
// keeps the car in sight must) and the time until that frame is painted counts too. `followedByHand`
// tells whether that was needed.
std::vector<double> StepClicks(const car::CarState& from, int clicks, bool& followedByHand)
{
    QScrollBar* horizontal = Grid().horizontalScrollBar();
    QScrollBar* vertical = Grid().verticalScrollBar();
    const int left = horizontal->value();
    const int top = vertical->value();
    std::vector<double> times;
    const map::GridIndex fromCell = map::ToGridIndex({from.CarX, from.CarY}, Grid().Grid().RowCount());
    for (int i = 0; i <= clicks; ++i) {
        car::Car = from;
        horizontal->setValue(left);
        vertical->setValue(top);
        // The grid outlines the vehicle where the window last put it: there, as before this move.
        Grid().SetVehicleCell(QPoint(fromCell.col, fromCell.row));
        Settle();
        FinishFrame();
        const Clock::time_point start = Clock::now();
        ClickToPainted(Form1->BtnKrok, Grid().viewport());
        if (car::Car == from)
            throw std::runtime_error("the step did not move the car (click " + std::to_string(i) + ")");
        const map::GridIndex moved = CarCell();
        if (!InView(moved)) {
            followedByHand = true;
            TimeToPainted(Grid().viewport(), [&] {
                const int visibleCols = (Grid().viewport()->width() + 1) / (Grid().DefaultColWidth() + 1);
                horizontal->setValue(moved.col - visibleCols + 1);
            });
            if (!InView(moved))
                throw std::runtime_error("the car's cell is still out of view");
        }
        const double seconds = SecondsSince(start);
        if (i > 0) // the first click also sets the status text
            times.push_back(seconds);
        Grid().Grid().SetCell(moved.col, moved.row, map::Path);
    }
    horizontal->setValue(left);
    vertical->setValue(top);
    Form1->MemoVystup->Lines().Clear();
    Settle();
    return times;
}

// The move from the start of a freshly loaded map, as the user makes it.
std::vector<double> FirstStepClicks(const std::string& path, int clicks)
{
    LoadIntoForm(path);
    Grid().horizontalScrollBar()->setValue(0);
    Grid().verticalScrollBar()->setValue(0);
    Form1->BtnNajitTrasuClick(Form1->BtnNajitTrasu);
    Settle();
    bool byHand = false;
    const car::CarState atStart = car::Car;
    const auto times = StepClicks(atStart, clicks, byHand);
    if (byHand)
        throw std::runtime_error("the first step left the view");
    return times;
}

// A car standing on `cell` with free cells all round it. The first move of a standing car goes one
// column right and one row up (forward on both axes is the first choice).
car::CarState StandingOn(map::GridIndex cell)
{
    map::Grid& cells = Grid().Grid();
    for (int row = cell.row - 1; row <= cell.row + 1; ++row)
        for (int col = cell.col - 1; col <= cell.col + 1; ++col)
            cells.SetCell(col, row, map::Path);
    cells.SetCell(cell.col, cell.row, map::Track);
    const map::MapPoint at = map::ToMapPoint(cell, cells.RowCount());
    car::CarState car;
    car.CarX = at.x;
    car.CarY = at.y;
    return car;
}

} // namespace

void StepFigures(const MapFiles& maps)
{
    SetCellSize(15); // the window's own
    std::vector<double> largest;
    std::vector<double> small;
    for (int block = 0; block < 8; ++block) {
        const auto l = FirstStepClicks(maps.Largest(), 200);
        const auto s = FirstStepClicks(maps.Small(), 200);
        largest.insert(largest.end(), l.begin(), l.end());
        small.insert(small.end(), s.begin(), s.end());
    }
    ReportAtMost("window: one step, click on Krok to painted", Seconds(Median(largest)), "the same on 5 x 3",
                 Seconds(Median(small)), 1.2);

    // Far into the map, the car on the last column in view: its move leaves the view at the right.
    LoadIntoForm(maps.Largest());
    Grid().horizontalScrollBar()->setValue(1000);
    Grid().verticalScrollBar()->setValue(100);
    Settle();
    const int visibleCols = (Grid().viewport()->width() + 1) / (Grid().DefaultColWidth() + 1);
    const map::GridIndex edge{Grid().LeftCol() + visibleCols - 1, Grid().TopRow() + 20};
    const map::GridIndex inside{edge.col - 10, edge.row};
    const car::CarState atEdge = StandingOn(edge);
    const car::CarState inView = StandingOn(inside);
    std::vector<double> scrolling;
    std::vector<double> staying;
    bool byHand = false;
    bool scrolledInside = false;
    for (int block = 0; block < 8; ++block) {
        const auto s = StepClicks(atEdge, 50, byHand);
        const auto t = StepClicks(inView, 50, scrolledInside);
        scrolling.insert(scrolling.end(), s.begin(), s.end());
        staying.insert(staying.end(), t.begin(), t.end());
    }
    if (scrolledInside)
        throw std::runtime_error("a step inside the view scrolled");
    ReportBeside(byHand ? "window: step that leaves the view, click on Krok to painted, scrolled after it (the grid "
                          "does not follow the car: the benchmark scrolls one column as a following view would)"
                        : "window: step that leaves the view, click on Krok to painted, the view following the car",
                 Seconds(Median(scrolling)), "a step that stays in view", Seconds(Median(staying)), true);
}

} // namespace bench
