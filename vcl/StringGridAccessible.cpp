/*
 * Presents a string grid to Qt's accessibility as a table whose children are its cells. Qt calls
 * the installed factory to make a table interface for a grid. That interface makes cell interfaces
 * on demand and keeps their ids by position. Cells hold no text of their own but read the grid on
 * each call, so a changed cell needs an announcement but no new interface. The announcing
 * functions at the end carry news the other way, from grid to client, and are silent until a table
 * interface exists. A reset also drops the cell interfaces, because their positions may no longer
 * fit.
 */
#include "vcl/StringGridAccessible.h"

#include <algorithm>
#include <limits>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <QWindow>

#include "vcl/StringGrid.h"
#include "vcl/Windows1250.h"

namespace vcl {
namespace {

// Children are numbered row by row, as in Qt's own accessible tables.
int ChildIndex(const TStringGrid& grid, QPoint cell)
{
    // GridAccessible::child() undoes this. With 5 columns, column 2 of row 1 is child 1 * 5 + 2 =
    // 7, and child() splits 7 into column 7 % 5 = 2 and row 7 / 5 = 1.
    return cell.y() * grid.Grid().ColCount() + cell.x();
}

// The grids whose interface a client has asked for. Until one has, nobody listens to the grid, so its
// changes are told to nobody and cost nothing. Never destroyed: Qt may delete the last interfaces
// while the program's statics are going away.
QSet<const TStringGrid*>& GridsWithInterface()
{
    static auto* grids = new QSet<const TStringGrid*>;
    return *grids;
}

// The grid's table interface, or null while no client has asked for one.
QAccessibleTableInterface* TableOf(TStringGrid& grid)
{
    // This test has to come before the query, which would itself create the interface and so turn
    // the announcements on for a grid nobody is reading.
    if (!GridsWithInterface().contains(&grid))
        return nullptr;
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&grid);
    return table ? table->tableInterface() : nullptr;
}

// One cell as a position in a grid, with everything else read from the grid when asked. The grid
// pointer becomes null when the grid is destroyed, and a position can fall outside a grid that
// shrank; isValid() covers both, so methods that read the cell test it first. Instances are made
// in GridAccessible::Cell() and belong to Qt's registry of interfaces.
class CellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    CellAccessible(TStringGrid* grid, QPoint cell) : grid_(grid), cell_(cell) {}

    bool isValid() const override { return grid_ && grid_->IsInGrid(cell_); }
    // A cell has no QObject whose destruction could make Qt drop this interface, which is why
    // GridAccessible::ForgetCells() deletes cells explicitly.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(grid_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        // The cell's character serves as both name and value; other kinds of text are empty.
        if (!isValid() || (t != QAccessible::Name && t != QAccessible::Value))
            return QString();
        return FromWindows1250(grid_->Grid().Cells(cell_.x(), cell_.y()));
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        // The rectangle is relative to the viewport while clients expect screen coordinates. Only
        // the corner needs mapping, since the size stays the same. For a cell scrolled out of view
        // the result lies outside the viewport's place on the screen.
        const QRect inViewport = grid_->CellRect(cell_.x(), cell_.y());
        return QRect(grid_->viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size());
    }

    QAccessible::Role role() const override { return QAccessible::Cell; }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        // Returning here keeps the lines below from dereferencing a grid that is gone.
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.readOnly = true;
        state.selectable = true;
        state.focusable = true;
        state.selected = isSelected();
        // When no cell has the focus the function returns std::nullopt, which compares unequal to
        // every cell.
        state.focused = AccessibleFocusCell(*grid_) == cell_;
        // A cell that is partly in view still counts as visible.
        if (!grid_->CellRect(cell_.x(), cell_.y()).intersects(grid_->viewport()->rect()) || !grid_->isVisible()) {
            state.invisible = true;
            state.offscreen = true;
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The caller gets a void pointer and casts it back to the table cell interface, so it must
        // point at that base, which with two base classes need not start at the same address as
        // the object.
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
    }

    bool isSelected() const override { return isValid() && grid_->Selection().contains(cell_); }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return cell_.x(); }
    int rowIndex() const override { return cell_.y(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    QPointer<TStringGrid> grid_;
    QPoint cell_;
};

// The grid as a table. The base class supplies what holds for any widget, and the overrides
// replace its child widgets with cells. While an instance exists its grid is listed in
// GridsWithInterface(), which is what lets the announcements through.
class GridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit GridAccessible(TStringGrid* grid) : QAccessibleWidget(grid, QAccessible::Table), grid_(grid)
    {
        GridsWithInterface().insert(grid);
    }

    ~GridAccessible() override
    {
        // The pointer serves here just as a key and is not dereferenced, so this also works while
        // the grid itself is being destroyed.
        GridsWithInterface().remove(grid_);
        ForgetCells();
    }

    // Only the cells are children: the viewport and the scroll bars are how the grid is drawn.
    int childCount() const override
    {
        // Multiplied in 64 bits because the product can exceed an int: 50,000 columns by 50,000
        // rows give 2,500,000,000 cells, reported as 2,147,483,647.
        const long long cells = static_cast<long long>(grid_->Grid().ColCount()) * grid_->Grid().RowCount();
        return static_cast<int>(std::min<long long>(cells, std::numeric_limits<int>::max()));
    }

    QAccessibleInterface* child(int index) const override
    {
        const int cols = grid_->Grid().ColCount();
        // Also guards the division below: a grid without columns has no children, so every index
        // is turned away before cols is used as a divisor.
        if (index < 0 || index >= childCount())
            return nullptr;
        return Cell(QPoint(index % cols, index / cols));
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child || child->role() != QAccessible::Cell)
            return -1;
        // The cast is needed because tableCellInterface() is not a const method; nothing is
        // changed through it.
        auto* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface();
        // A cell of another grid has a different table, and its position would mean nothing here.
        if (!cell || cell->table() != this)
            return -1;
        return ChildIndex(*grid_, QPoint(cell->columnIndex(), cell->rowIndex()));
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Yields no child for a point on a line between cells or beyond the map.
        const std::optional<QPoint> cell = grid_->CellUnder(grid_->viewport()->mapFromGlobal(QPoint(x, y)));
        return cell ? Cell(*cell) : nullptr;
    }

    QAccessibleInterface* focusChild() const override
    {
        const std::optional<QPoint> cell = AccessibleFocusCell(*grid_);
        return cell ? Cell(*cell) : nullptr;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    // Qt passes the row first, while a QPoint takes the column as x, hence the swap.
    QAccessibleInterface* cellAt(int row, int column) const override { return Cell(QPoint(column, row)); }
    int columnCount() const override { return grid_->Grid().ColCount(); }
    int rowCount() const override { return grid_->Grid().RowCount(); }
    QString columnDescription(int) const override { return QString(); }
    QString rowDescription(int) const override { return QString(); }

    int selectedCellCount() const override
    {
        const QRect selection = grid_->Selection();
        return selection.width() * selection.height();
    }

    // Makes an interface for each cell of the block that has none yet, so the cost grows with the
    // selected area, unlike selectedCellCount(), which just multiplies.
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        const QRect selection = grid_->Selection();
        for (int row = selection.top(); row <= selection.bottom(); ++row) {
            for (int col = selection.left(); col <= selection.right(); ++col)
                cells.append(Cell(QPoint(col, row)));
        }
        return cells;
    }

    // A column (row) counts as selected when the block spans all of it.
    int selectedColumnCount() const override { return static_cast<int>(selectedColumns().size()); }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }

    // The selection is a single block, so comparing its height with the row count settles it for
    // all its columns at once. In a grid of 3 rows, a block over rows 0 to 2 and columns 1 to 2
    // gives columns 1 and 2; over rows 0 to 1 it gives none.
    QList<int> selectedColumns() const override
    {
        QList<int> columns;
        const QRect selection = grid_->Selection();
        if (selection.height() == grid_->Grid().RowCount()) {
            for (int col = selection.left(); col <= selection.right(); ++col)
                columns.append(col);
        }
        return columns;
    }

    QList<int> selectedRows() const override
    {
        QList<int> rows;
        const QRect selection = grid_->Selection();
        if (selection.width() == grid_->Grid().ColCount()) {
            for (int row = selection.top(); row <= selection.bottom(); ++row)
                rows.append(row);
        }
        return rows;
    }

    bool isColumnSelected(int column) const override { return selectedColumns().contains(column); }
    bool isRowSelected(int row) const override { return selectedRows().contains(row); }
    // The selection is the user's, made with the mouse and the keys.
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }

    // May run twice for one reset, from AnnounceTableReset() and from Qt; the second run finds
    // nothing left to drop.
    void modelChange(QAccessibleTableModelChangeEvent* event) override
    {
        // Cells are named by column and row, so only a new size makes the cached ones stale.
        if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged)
            ForgetCells();
    }

private:
    // Row in the upper 32 bits, column in the lower, so no two cells share a key: column 3 of row
    // 2 gives 2 * 4294967296 + 3 = 8589934595.
    static quint64 Key(QPoint cell) { return (quint64(quint32(cell.y())) << 32) | quint32(cell.x()); }

    // The one place where cell interfaces are made. Asking for the same cell again returns the
    // same interface until ForgetCells() runs, and a position outside the grid gives null.
    QAccessibleInterface* Cell(QPoint cell) const
    {
        if (!grid_->IsInGrid(cell))
            return nullptr;
        const quint64 key = Key(cell);
        if (const auto found = cells_.constFind(key); found != cells_.constEnd())
            return QAccessible::accessibleInterface(*found);
        auto* created = new CellAccessible(grid_, cell);
        // Registering hands ownership to Qt; what stays here is the id, by which the interface is
        // found again and later deleted.
        cells_.insert(key, QAccessible::registerAccessibleInterface(created));
        return created;
    }

    // Deletes the interfaces through Qt, which owns them, and then clears the ids so that Cell()
    // makes new ones.
    void ForgetCells()
    {
        for (const QAccessible::Id id : std::as_const(cells_))
            QAccessible::deleteAccessibleInterface(id);
        cells_.clear();
    }

    TStringGrid* grid_;
    mutable QHash<quint64, QAccessible::Id> cells_;
};

QAccessibleInterface* GridFactory(const QString&, QObject* object)
{
    // Goes by the object's C++ type and ignores the class name Qt passes. Null for other objects
    // leaves them to Qt's other factories.
    if (auto* grid = dynamic_cast<TStringGrid*>(object))
        return new GridAccessible(grid);
    return nullptr;
}

} // namespace

void InstallStringGridAccessibility()
{
    // A local static is initialised once, so repeated calls install nothing more.
    static const bool installed = [] {
        QAccessible::installFactory(&GridFactory);
        return true;
    }();
    (void)installed;
}

std::optional<QPoint> AccessibleFocusCell(const TStringGrid& grid)
{
    if (grid.VehicleCell() && grid.VehicleMovedLast())
        return grid.VehicleCell();
    if (grid.hasFocus())
        return grid.CurrentCell();
    return grid.VehicleCell();
}

void AnnounceFocusedCell(TStringGrid& grid, QPoint cell)
{
    if (!TableOf(grid) || !grid.IsInGrid(cell))
        return;
    // Qt's bridge to the desktop's accessibility bus turns this into the cell's focused state and a
    // focus event, which screen readers speak; it passes table and descendant events on to nobody.
    QAccessibleEvent event(&grid, QAccessible::Focus);
    // The event names the grid and a child number, which Qt resolves through
    // GridAccessible::child(), so the number must follow the same row by row order.
    event.setChild(ChildIndex(grid, cell));
    QAccessible::updateAccessibility(&event);
}

void AnnounceTableReset(TStringGrid& grid)
{
    QAccessibleTableInterface* table = TableOf(grid);
    if (!table)
        return;
    QAccessibleTableModelChangeEvent event(&grid, QAccessibleTableModelChangeEvent::ModelReset);
    // Qt hands the change to the table only while a platform bridge is active; the cells must be
    // dropped whoever listens.
    table->modelChange(&event);
    QAccessible::updateAccessibility(&event);
}

void AnnounceCellsChanged(TStringGrid& grid, const QRect& cells)
{
    if (!TableOf(grid))
        return;
    QAccessibleTableModelChangeEvent event(&grid, QAccessibleTableModelChangeEvent::DataChanged);
    // QRect's bottom and right are inclusive, as are the event's last row and column. A block 4
    // wide and 1 high at column 3, row 2 is sent as columns 3 to 6 and rows 2 to 2.
    event.setFirstRow(cells.top());
    event.setLastRow(cells.bottom());
    event.setFirstColumn(cells.left());
    event.setLastColumn(cells.right());
    QAccessible::updateAccessibility(&event);
}

} // namespace vcl
