// The string grid: its frames after scrolling, the vehicle's outline and how it is kept in view, the
// map's colours, and the grid as a table to assistive technology; alone and in the main window.
#include <QtTest>

#include <QAccessible>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>

#include "WindowSupport.h"
#include "app/Main.h"
#include "car/CarState.h"
#include "car/StepRule.h"
#include "map/MapChars.h"
#include "map/TextLines.h"
#include "vcl/Colors.h"
#include "vcl/StringGrid.h"
#include "vcl/Windows1250.h"

using testing_support::TraceOnFailure;

namespace {

const QColor Background(0xf0, 0xf0, 0xe0);
const QColor Wall(0x30, 0x30, 0x50);
const QColor Goal(0xd0, 0x30, 0x30);
const QColor Outline(0x00, 0x00, 0x00);

// Handles what the last action posted, the repaint included.
void Settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Sums the pixels of every paint event the viewport receives.
class PaintedArea : public QObject {
public:
    explicit PaintedArea(QWidget* watched) { watched->installEventFilter(this); }
    long long Pixels() const { return pixels_; }
    void Reset() { pixels_ = 0; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                pixels_ += static_cast<long long>(rect.width()) * rect.height();
        }
        return false;
    }

private:
    long long pixels_ = 0;
};

// A grid of `cols` x `rows` cells in a varied pattern, shown as its own window.
class ShownGrid {
public:
    ShownGrid(int cols, int rows, QSize size = QSize(300, 200))
    {
        grid.resize(size);
        grid.SetDefaultColWidth(15);
        grid.SetDefaultRowHeight(15);
        grid.SetCellColors('.', Background, Qt::darkGray);
        grid.SetCellColors('X', Wall, Qt::lightGray);
        grid.SetCellColors('C', Goal, Qt::white);
        grid.SetVehicleOutlineColor(Outline);
        map::Grid& cells = grid.Grid();
        cells.SetColCount(cols);
        cells.SetRowCount(rows);
        for (int row = 0; row < rows; ++row) {
            std::string line(static_cast<std::size_t>(cols), '.');
            for (int col = 0; col < cols; ++col) {
                if ((col * 7 + row * 3) % 11 == 0)
                    line[static_cast<std::size_t>(col)] = 'X';
                else if ((col + row) % 13 == 0)
                    line[static_cast<std::size_t>(col)] = 'C';
                else if ((col * row) % 17 == 5)
                    line[static_cast<std::size_t>(col)] = 'q';
            }
            cells.SetRowCells(row, line);
        }
        grid.show();
        if (!QTest::qWaitForWindowExposed(&grid))
            qFatal("the grid was never shown");
        Settle();
    }

    // What the window shows, as the platform holds it (not a fresh paint of the widget).
    QImage Shown()
    {
        Settle();
        const QImage window = grid.screen()->grabWindow(grid.winId()).toImage();
        return window.copy(QRect(grid.viewport()->mapTo(&grid, QPoint(0, 0)), grid.viewport()->size()))
            .convertToFormat(QImage::Format_RGB32);
    }

    // Sizes the grid so that its viewport shows `cells` whole cells and half a cell more each way.
    void ShowWholeCells(QSize cells)
    {
        const QSize frame = grid.size() - grid.viewport()->size();
        grid.resize(frame + QSize(cells.width() * 16 + 8, cells.height() * 16 + 8));
        Settle();
    }

    QColor ShownAt(QPoint cell, QPoint offset)
    {
        return Shown().pixelColor(grid.CellRect(cell.x(), cell.y()).topLeft() + offset);
    }

    vcl::TStringGrid grid{nullptr};
};

QString WriteMap(const QTemporaryDir& folder, const std::vector<std::string>& rows)
{
    return testing_support::WriteFile(folder, QStringLiteral("mapa.txt"),
                                      QByteArray::fromStdString(testing_support::CrLfLines(rows)));
}

// A field 200 wide in walls: the start near the left, the goal in the middle of the right-hand wall.
std::vector<std::string> WideField(QPoint start, int height)
{
    std::vector<std::string> rows;
    for (int row = 0; row < height; ++row) {
        std::string line(200, row == 0 || row == height - 1 ? 'X' : '.');
        line.front() = 'X';
        line.back() = row == height / 2 ? 'C' : 'X';
        rows.push_back(line);
    }
    rows[static_cast<std::size_t>(start.y())][static_cast<std::size_t>(start.x())] = 'S';
    return rows;
}

// A line from the centre of one cell to another's, and with `fixed`, a box in the view's top left corner
// that stays there whatever is scrolled.
class LineOverlay : public vcl::TStringGrid::Overlay {
public:
    LineOverlay(QPoint from, QPoint to, bool fixed) : from_(from), to_(to), fixed_(fixed) {}

    void PaintOverCells(QPainter& painter, const vcl::TStringGrid& grid, const QRect&) override
    {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Line, 3));
        painter.drawLine(QRectF(grid.CellRect(from_.x(), from_.y())).center(),
                         QRectF(grid.CellRect(to_.x(), to_.y())).center());
        if (fixed_)
            painter.fillRect(QRect(2, 2, 40, 12), Line);
    }
    bool MovesWithCells() const override { return !fixed_; }

    static inline const QColor Line{0x20, 0xa0, 0x20};

private:
    QPoint from_;
    QPoint to_;
    bool fixed_;
};

} // namespace

class StringGridTest : public QObject {
    Q_OBJECT

private slots:
    void ScrolledFrameMatchesAFreshPaint_data();
    void ScrolledFrameMatchesAFreshPaint();
    void FramePaintedDirectlyMatchesAPainterOne_data();
    void FramePaintedDirectlyMatchesAPainterOne();
    void CellSizeChangePaintsTheViewOnce();
    void ScrollBarSliderIsDrawnWhereTheStylePlacesIt_data();
    void ScrollBarSliderIsDrawnWhereTheStylePlacesIt();
    void LoneCurrentCellLooksLikeItsKind();
    void VehicleOutlineIsDrawingOnly();
    void OverlayIsDrawnOverTheCells_data();
    void OverlayIsDrawnOverTheCells();
    void VehicleIsKeptInView_data();
    void VehicleIsKeptInView();

    void TableOfCells();
    void CellsAfterTheGridChangesSize();
    void VehicleIsAnnouncedAsTheFocusedCell();

    void FindingTheStartBringsItIntoView();
    void StepsScrollOnlyWhenTheVehicleLeavesTheView();
    void MapCharactersAreReadable();
    void WindowNamesTheMap();
};

void StringGridTest::ScrolledFrameMatchesAFreshPaint_data()
{
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("repaintsOnlyWhatCameIn");
    QTest::newRow("one column right") << 1 << 0 << true;
    QTest::newRow("one column left") << -1 << 0 << true;
    QTest::newRow("one row down") << 0 << 1 << true;
    QTest::newRow("one row up") << 0 << -1 << true;
    QTest::newRow("a column and a row") << 1 << 1 << true;
    QTest::newRow("a page right") << 17 << 0 << false;
    QTest::newRow("a page down") << 0 << 11 << false;
}

void StringGridTest::ScrolledFrameMatchesAFreshPaint()
{
    QFETCH(int, cols);
    QFETCH(int, rows);
    QFETCH(bool, repaintsOnlyWhatCameIn);
    ShownGrid shown(80, 60);
    vcl::TStringGrid& grid = shown.grid;
    // A selected block and the vehicle, both in view before and after, move with the cells.
    grid.horizontalScrollBar()->setValue(20);
    grid.verticalScrollBar()->setValue(20);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(24, 23).center());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, grid.CellRect(27, 25).center());
    grid.SetVehicleCell(QPoint(26, 24));
    shown.Shown();

    PaintedArea painted(grid.viewport());
    grid.horizontalScrollBar()->setValue(grid.LeftCol() + cols);
    grid.verticalScrollBar()->setValue(grid.TopRow() + rows);
    const QImage scrolled = shown.Shown();
    const QSize view = grid.viewport()->size();
    if (repaintsOnlyWhatCameIn) {
        // The cells scrolled in, and the part cell at the edge that shows more of itself.
        const long long cameIn = 2LL * std::abs(cols) * 16 * view.height() + 2LL * std::abs(rows) * 16 * view.width();
        QVERIFY2(painted.Pixels() <= cameIn, qPrintable(QString::number(painted.Pixels())));
    }

    grid.viewport()->update();
    const QImage fresh = shown.Shown();
    QCOMPARE(scrolled, fresh);
}

void StringGridTest::FramePaintedDirectlyMatchesAPainterOne_data()
{
    // Cell widths whose lines of a tile take each way of copying them: shorter than one wide move,
    // exactly one, two overlapping, several, and wider than any width known when compiling.
    QTest::addColumn<int>("size");
    QTest::newRow("4 bytes a line") << 0;
    QTest::newRow("28 bytes") << 6;
    QTest::newRow("32 bytes") << 7;
    QTest::newRow("56 bytes") << 13;
    QTest::newRow("64 bytes") << 15;
    QTest::newRow("164 bytes") << 40;
    QTest::newRow("284 bytes") << 70;
}

void StringGridTest::FramePaintedDirectlyMatchesAPainterOne()
{
    // The window's frame is copied into the platform's image; a grab paints into a pixmap through the
    // painter. Both show the same pixels, selection and outline included.
    QFETCH(int, size);
    ShownGrid shown(40, 30);
    vcl::TStringGrid& grid = shown.grid;
    grid.SetDefaultColWidth(size);
    grid.SetDefaultRowHeight(std::max(size, 9));
    grid.horizontalScrollBar()->setValue(3);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(5, 2).center());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, grid.CellRect(8, 4).center());
    grid.SetVehicleCell(QPoint(6, 6));
    grid.clearFocus();
    const QImage shownFrame = shown.Shown();
    const QImage grabbed = grid.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shownFrame, grabbed);

    // The lines right of and below each tile are one colour, also the last ones before the area beyond.
    ShownGrid small(3, 2);
    const QImage image = small.Shown();
    const QColor line = image.pixelColor(15, 3);
    QCOMPARE(image.pixelColor(31, 3), line);
    QCOMPARE(image.pixelColor(47, 3), line);
    QCOMPARE(image.pixelColor(3, 31), line);
    QCOMPARE(image.pixelColor(47, 31), line);
    QVERIFY(image.pixelColor(49, 3) != line);
    QVERIFY(image.pixelColor(3, 33) != line);
}

void StringGridTest::CellSizeChangePaintsTheViewOnce()
{
    ShownGrid shown(80, 60);
    vcl::TStringGrid& grid = shown.grid;
    // Scrolled to the end, so that smaller cells also move the view back.
    grid.SetDefaultColWidth(20);
    grid.SetDefaultRowHeight(20);
    grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
    const int before = grid.LeftCol();
    shown.Shown();
    PaintedArea painted(grid.viewport());
    grid.SetDefaultColWidth(13);
    grid.SetDefaultRowHeight(13);
    const QImage changed = shown.Shown();
    QVERIFY(grid.LeftCol() < before);
    QCOMPARE(painted.Pixels(), static_cast<long long>(grid.viewport()->width()) * grid.viewport()->height());
    QCOMPARE(grid.CellRect(grid.LeftCol() + 1, grid.TopRow()), QRect(14, 0, 13, 13));
    grid.viewport()->update();
    QCOMPARE(shown.Shown(), changed);
}

void StringGridTest::ScrollBarSliderIsDrawnWhereTheStylePlacesIt_data()
{
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::newRow("horizontal") << Qt::Horizontal;
    QTest::newRow("vertical") << Qt::Vertical;
}

// The grid's bars are drawn plainer than the application's, on the same geometry: the slider is seen where
// a press takes hold of it, wherever the view is.
void StringGridTest::ScrollBarSliderIsDrawnWhereTheStylePlacesIt()
{
    QFETCH(Qt::Orientation, orientation);
    ShownGrid shown(80, 60);
    QScrollBar* bar = orientation == Qt::Horizontal ? shown.grid.horizontalScrollBar() : shown.grid.verticalScrollBar();
    QCOMPARE(bar->sizeHint(), QScrollBar(orientation).sizeHint());
    const auto sliderRect = [bar] {
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        option.upsideDown = false;
        if (bar->orientation() == Qt::Horizontal)
            option.state |= QStyle::State_Horizontal;
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    };
    for (const int value : {0, bar->maximum() / 2, bar->maximum()}) {
        bar->setValue(value);
        Settle();
        const QRect slider = sliderRect();
        QVERIFY(slider.isValid());
        const QImage picture = bar->grab().toImage();
        const QColor inside = picture.pixelColor(slider.center());
        const QPoint beside = orientation == Qt::Horizontal
                                  ? QPoint(value == 0 ? slider.right() + 4 : slider.left() - 4, slider.center().y())
                                  : QPoint(slider.center().x(), value == 0 ? slider.bottom() + 4 : slider.top() - 4);
        QVERIFY2(inside != picture.pixelColor(beside), qPrintable(QStringLiteral("value %1").arg(value)));
    }
}

void StringGridTest::LoneCurrentCellLooksLikeItsKind()
{
    ShownGrid shown(20, 20);
    vcl::TStringGrid& grid = shown.grid;
    grid.clearFocus();
    // Cell (0, 0) is a wall and the current cell: it looks like every other wall.
    QCOMPARE(grid.CurrentCell(), QPoint(0, 0));
    QCOMPARE(shown.ShownAt(QPoint(0, 0), QPoint(1, 1)), Wall);
    QCOMPARE(shown.ShownAt(QPoint(11, 0), QPoint(1, 1)), Wall);

    // A block is shaded, except its current cell, which its focus frame shows.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(1, 1).center());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, grid.CellRect(3, 3).center());
    QCOMPARE(grid.CurrentCell(), QPoint(3, 3));
    QCOMPARE(shown.ShownAt(QPoint(3, 3), QPoint(1, 1)), Background);
    QVERIFY(shown.ShownAt(QPoint(1, 1), QPoint(1, 1)) != Background);
    QCOMPARE(shown.ShownAt(QPoint(1, 1), QPoint(1, 1)), shown.ShownAt(QPoint(2, 2), QPoint(1, 1)));
}

void StringGridTest::VehicleOutlineIsDrawingOnly()
{
    ShownGrid shown(20, 20);
    vcl::TStringGrid& grid = shown.grid;
    grid.clearFocus();
    const map::Grid before = grid.Grid();
    grid.SetVehicleCell(QPoint(4, 2));
    QCOMPARE(grid.VehicleCell(), std::optional<QPoint>(QPoint(4, 2)));
    QCOMPARE(shown.ShownAt(QPoint(4, 2), QPoint(0, 0)), Outline);
    QCOMPARE(shown.ShownAt(QPoint(4, 2), QPoint(14, 7)), Outline);
    QCOMPARE(shown.ShownAt(QPoint(4, 2), QPoint(7, 14)), Outline);
    // Inside the outline the cell shows as it was; the neighbours keep their look.
    QCOMPARE(shown.ShownAt(QPoint(4, 2), QPoint(3, 3)), Background);
    QCOMPARE(shown.ShownAt(QPoint(5, 2), QPoint(0, 0)), Background);
    QCOMPARE(testing_support::RowsOf(grid.Grid()), testing_support::RowsOf(before));

    // Moving on takes the outline along; a cell beyond the grid is no vehicle.
    grid.SetVehicleCell(QPoint(6, 3));
    QCOMPARE(shown.ShownAt(QPoint(4, 2), QPoint(0, 0)), Background);
    QCOMPARE(shown.ShownAt(QPoint(6, 3), QPoint(0, 0)), Outline);
    grid.SetVehicleCell(QPoint(20, 3));
    QCOMPARE(grid.VehicleCell(), std::nullopt);
    QCOMPARE(shown.ShownAt(QPoint(6, 3), QPoint(0, 0)), Background);
    grid.SetVehicleCell(QPoint(19, 19));
    grid.Grid().SetRowCount(10);
    QCOMPARE(grid.VehicleCell(), std::nullopt);
}

void StringGridTest::OverlayIsDrawnOverTheCells_data()
{
    QTest::addColumn<bool>("fixed");
    QTest::newRow("moves with the cells") << false;
    QTest::newRow("with a part fixed to the view") << true;
}

void StringGridTest::OverlayIsDrawnOverTheCells()
{
    QFETCH(bool, fixed);
    ShownGrid shown(80, 60);
    vcl::TStringGrid& grid = shown.grid;
    grid.horizontalScrollBar()->setValue(10);
    grid.verticalScrollBar()->setValue(10);
    grid.SetVehicleCell(QPoint(14, 12));
    const QImage plain = shown.Shown();
    const std::vector<std::string> cellsBefore = testing_support::RowsOf(grid.Grid());

    // A line along row 12 from column 12 to 20, passing under the vehicle at column 14.
    LineOverlay overlay(QPoint(12, 12), QPoint(20, 12), fixed);
    grid.AddOverlay(&overlay);
    grid.AddOverlay(&overlay);
    QCOMPARE(shown.ShownAt(QPoint(17, 12), QPoint(7, 7)), LineOverlay::Line);
    // The vehicle's outline lies over the overlay.
    QCOMPARE(shown.ShownAt(QPoint(14, 12), QPoint(0, 7)), Outline);
    QVERIFY(testing_support::RowsOf(grid.Grid()) == cellsBefore);

    // Scrolled by a column and by a row, the view shows what a fresh paint shows.
    grid.horizontalScrollBar()->setValue(11);
    const QImage byColumn = shown.Shown();
    grid.verticalScrollBar()->setValue(11);
    const QImage byRow = shown.Shown();
    grid.viewport()->update();
    QCOMPARE(byRow, shown.Shown());
    grid.verticalScrollBar()->setValue(10);
    grid.viewport()->update();
    QCOMPARE(byColumn, shown.Shown());

    // Added twice, it is there once: one removal leaves the plain cells.
    grid.horizontalScrollBar()->setValue(10);
    grid.RemoveOverlay(&overlay);
    QCOMPARE(shown.Shown(), plain);
}

void StringGridTest::VehicleIsKeptInView_data()
{
    // The view starts at column 10, row 10 and shows 19 x 12 whole cells.
    QTest::addColumn<QPoint>("cell");
    QTest::addColumn<QPoint>("topLeft");
    QTest::newRow("inside") << QPoint(15, 15) << QPoint(10, 10);
    QTest::newRow("in the first whole column and row") << QPoint(10, 10) << QPoint(10, 10);
    QTest::newRow("in the last whole column and row") << QPoint(28, 21) << QPoint(10, 10);
    QTest::newRow("in the part column at the right") << QPoint(29, 15) << QPoint(11, 10);
    QTest::newRow("far right") << QPoint(60, 15) << QPoint(42, 10);
    QTest::newRow("left") << QPoint(3, 15) << QPoint(3, 10);
    QTest::newRow("above") << QPoint(15, 2) << QPoint(10, 2);
    QTest::newRow("below") << QPoint(15, 30) << QPoint(10, 19);
    QTest::newRow("below and right") << QPoint(40, 40) << QPoint(22, 29);
}

void StringGridTest::VehicleIsKeptInView()
{
    QFETCH(QPoint, cell);
    QFETCH(QPoint, topLeft);
    ShownGrid shown(80, 60);
    shown.ShowWholeCells(QSize(19, 12));
    vcl::TStringGrid& grid = shown.grid;
    grid.horizontalScrollBar()->setValue(10);
    grid.verticalScrollBar()->setValue(10);
    QVERIFY(grid.IsCellFullyVisible(QPoint(28, 21)));
    QVERIFY(!grid.IsCellFullyVisible(QPoint(29, 21)));
    grid.SetVehicleCell(cell);
    QCOMPARE(QPoint(grid.LeftCol(), grid.TopRow()), topLeft);
    QVERIFY(grid.IsCellFullyVisible(cell));

    // Telling the same cell again does not scroll back to it.
    grid.horizontalScrollBar()->setValue(0);
    grid.SetVehicleCell(cell);
    QCOMPARE(grid.LeftCol(), 0);
}

void StringGridTest::TableOfCells()
{
    ShownGrid shown(40, 30);
    vcl::TStringGrid& grid = shown.grid;
    grid.setAccessibleName(QStringLiteral("Mapa"));
    grid.Grid().SetCell(2, 1, static_cast<char>(0x9a)); // "š" in the code page
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&grid);
    QVERIFY(table);
    QCOMPARE(table->role(), QAccessible::Table);
    QCOMPARE(table->text(QAccessible::Name), QStringLiteral("Mapa"));
    QAccessibleTableInterface* cells = table->tableInterface();
    QVERIFY(cells);
    QCOMPARE(cells->columnCount(), 40);
    QCOMPARE(cells->rowCount(), 30);
    QCOMPARE(table->childCount(), 1200);

    QAccessibleInterface* cell = cells->cellAt(1, 2);
    QVERIFY(cell && cell->isValid());
    QCOMPARE(cell->role(), QAccessible::Cell);
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("š"));
    QCOMPARE(cells->cellAt(0, 0)->text(QAccessible::Name), QStringLiteral("X"));
    QCOMPARE(cell->tableCellInterface()->rowIndex(), 1);
    QCOMPARE(cell->tableCellInterface()->columnIndex(), 2);
    // Children row by row, each the same object however it is reached.
    QCOMPARE(table->child(1 * 40 + 2), cell);
    QCOMPARE(table->indexOfChild(cell), 1 * 40 + 2);
    QCOMPARE(cell->parent(), table);
    QCOMPARE(cells->cellAt(30, 0), nullptr);
    QCOMPARE(cells->cellAt(0, 40), nullptr);

    // Where it is on the screen, and which cells are in view.
    const QRect inViewport = grid.CellRect(2, 1);
    QCOMPARE(cell->rect(), QRect(grid.viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size()));
    const QPoint centre = cell->rect().center();
    QCOMPARE(table->childAt(centre.x(), centre.y()), cell);
    QVERIFY(!cell->state().invisible);
    QVERIFY(cells->cellAt(29, 39)->state().invisible);
    grid.horizontalScrollBar()->setValue(30);
    QVERIFY(cell->state().invisible);
    QVERIFY(!cells->cellAt(1, 35)->state().invisible);
    grid.horizontalScrollBar()->setValue(0);

    // The selected block; the cells are read only.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(1, 1).center());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, grid.CellRect(2, 2).center());
    QCOMPARE(cells->selectedCellCount(), 4);
    QVERIFY(cells->selectedCells().contains(cell));
    QVERIFY(cell->state().selected);
    QVERIFY(!cells->cellAt(3, 3)->state().selected);
    QVERIFY(cell->state().readOnly);
}

void StringGridTest::CellsAfterTheGridChangesSize()
{
    ShownGrid shown(40, 30);
    vcl::TStringGrid& grid = shown.grid;
    QAccessibleTableInterface* cells = QAccessible::queryAccessibleInterface(&grid)->tableInterface();
    QVERIFY(cells->cellAt(20, 35)->isValid());
    grid.Grid().SetColCount(10);
    QCOMPARE(cells->columnCount(), 10);
    QCOMPARE(cells->cellAt(20, 35), nullptr);
    // The cell store keeps the text beyond the size; grown again, the cell reads it.
    grid.Grid().SetColCount(40);
    QAccessibleInterface* again = cells->cellAt(20, 35);
    QVERIFY(again && again->isValid());
    QCOMPARE(again->text(QAccessible::Name), QString(vcl::FromWindows1250(grid.Grid().CharAt(35, 20))));
}

void StringGridTest::VehicleIsAnnouncedAsTheFocusedCell()
{
    // What a screen reader reads when told of a focus change. (The event itself reaches nobody on the
    // offscreen platform, which has no accessibility bridge.)
    ShownGrid shown(40, 30);
    vcl::TStringGrid& grid = shown.grid;
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&grid);
    QAccessibleTableInterface* cells = table->tableInterface();
    grid.clearFocus();
    QCOMPARE(table->focusChild(), nullptr);

    grid.SetVehicleCell(QPoint(5, 3));
    QCOMPARE(table->focusChild(), cells->cellAt(3, 5));
    QVERIFY(cells->cellAt(3, 5)->state().focused);
    QVERIFY(!cells->cellAt(0, 0)->state().focused);

    // With the keyboard in the grid, its current cell is the focused one, until the vehicle moves again.
    grid.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&grid));
    grid.setFocus();
    QVERIFY(grid.hasFocus());
    QCOMPARE(table->focusChild(), cells->cellAt(0, 0));
    QTest::keyClick(&grid, Qt::Key_Right);
    QCOMPARE(table->focusChild(), cells->cellAt(0, 1));
    QVERIFY(cells->cellAt(0, 1)->state().focused);
    QVERIFY(!cells->cellAt(3, 5)->state().focused);
    grid.SetVehicleCell(QPoint(6, 3));
    QCOMPARE(table->focusChild(), cells->cellAt(3, 6));
    QVERIFY(!cells->cellAt(0, 1)->state().focused);
    grid.clearFocus();
    QCOMPARE(table->focusChild(), cells->cellAt(3, 6));
}

void StringGridTest::FindingTheStartBringsItIntoView()
{
    QTemporaryDir folder;
    car::Car = car::CarState{};
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.EdtMapa->SetText(WriteMap(folder, WideField(QPoint(150, 20), 30)));
    form.BtnNacistClick(nullptr);
    QVERIFY(!form.SGMapa->IsCellFullyVisible(QPoint(150, 20)));
    QCOMPARE(form.SGMapa->VehicleCell(), std::nullopt);
    form.BtnNajitTrasuClick(nullptr);
    QCOMPARE(form.LblX->Caption(), QStringLiteral("151"));
    QCOMPARE(form.SGMapa->VehicleCell(), std::optional<QPoint>(QPoint(150, 20)));
    QVERIFY(form.SGMapa->IsCellFullyVisible(QPoint(150, 20)));

    // Loading a map again shows no vehicle until its start is found.
    form.BtnNacistClick(nullptr);
    QCOMPARE(form.SGMapa->VehicleCell(), std::nullopt);
}

void StringGridTest::StepsScrollOnlyWhenTheVehicleLeavesTheView()
{
    QTemporaryDir folder;
    car::Car = car::CarState{};
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.EdtMapa->SetText(WriteMap(folder, WideField(QPoint(2, 2), 5)));
    form.BtnNacistClick(nullptr);
    form.BtnNajitTrasuClick(nullptr);

    // The same drive on a copy of the map, without the window: the window's cells must follow it.
    map::Grid expected = form.SGMapa->Grid();
    car::CarState car = car::Car;
    map::TextLines log;
    int scrolled = 0;
    int stayed = 0;
    for (int step = 0; step < 100; ++step) {
        const QPoint view(form.SGMapa->LeftCol(), form.SGMapa->TopRow());
        const car::StepOutcome outcome = car::Step(car, expected, log);
        const QPoint cell(car.CarX - 1, expected.RowCount() - car.CarY);
        const bool wasInView = form.SGMapa->IsCellFullyVisible(cell);
        QTest::mouseClick(form.BtnKrok, Qt::LeftButton);
        const QString where = QStringLiteral("step %1 to %2, %3").arg(step).arg(cell.x()).arg(cell.y());
        const TraceOnFailure trace(where);
        QVERIFY2(car::Car == car, qPrintable(where));
        QVERIFY2(form.SGMapa->VehicleCell() == cell, qPrintable(where));
        QVERIFY2(form.SGMapa->IsCellFullyVisible(cell), qPrintable(where));
        const QPoint now(form.SGMapa->LeftCol(), form.SGMapa->TopRow());
        if (wasInView) {
            QVERIFY2(now == view, qPrintable(where));
            ++stayed;
        } else {
            // As little as needed: the vehicle's cell ends up at the edge of the view it came in from.
            QVERIFY2(now != view, qPrintable(where));
            if (now.x() != view.x())
                QVERIFY2(cell.x() == now.x() || !form.SGMapa->IsCellFullyVisible(cell + QPoint(1, 0)),
                         qPrintable(where));
            if (now.y() != view.y())
                QVERIFY2(cell.y() == now.y() || !form.SGMapa->IsCellFullyVisible(cell + QPoint(0, 1)),
                         qPrintable(where));
            ++scrolled;
        }
        QCOMPARE(testing_support::RowsOf(form.SGMapa->Grid()), testing_support::RowsOf(expected));
        if (outcome == car::StepOutcome::Goal || outcome == car::StepOutcome::Stopped)
            break;
    }
    QVERIFY(scrolled > 0);
    QVERIFY(stayed > 0);
}

void StringGridTest::MapCharactersAreReadable()
{
    TForm1 form;
    const vcl::TStringGrid& grid = *form.SGMapa;
    for (const char c : {map::Wall, map::Path, map::SafePath, map::Start, map::Goal, map::Track}) {
        const vcl::TStringGrid::CellColors colors = grid.ColorsOf(c);
        const QString what =
            QStringLiteral("%1: %2").arg(QLatin1Char(c)).arg(vcl::ContrastRatio(colors.background, colors.text));
        QVERIFY2(vcl::ContrastRatio(colors.background, colors.text) >= 4.5, qPrintable(what));
        // The vehicle stands on every kind of cell but a wall; its outline must show on each.
        if (c != map::Wall)
            QVERIFY2(vcl::ContrastRatio(colors.background, grid.VehicleOutlineColor()) >= 3, qPrintable(what));
    }
}

void StringGridTest::WindowNamesTheMap()
{
    TForm1 form;
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(form.SGMapa);
    QCOMPARE(grid->role(), QAccessible::Table);
    QCOMPARE(grid->text(QAccessible::Name), QStringLiteral("Mapa"));
    QCOMPARE(grid->tableInterface()->rowCount(), 255);
}

QTEST_MAIN(StringGridTest)
#include "StringGridTest.moc"
