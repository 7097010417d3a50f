#pragma once
// The two ways a Qt engineer would usually show the map, as peers for the grid's figures:
// - a QTableWidget filled the usual way: the file read line by line as text, one item a cell;
// - a QTableView over a thin model of a map::Grid: data() reads the grid on demand, nothing is copied.
// Both look like the map grid: no headers, cells of the grid's size and font, the same viewport size,
// not editable.
#include <memory>
#include <string>

#include <QAbstractTableModel>
#include <QColor>
#include <QTableView>
#include <QTableWidget>

#include "map/Grid.h"
#include "vcl/StringGrid.h"

namespace bench {

// Reads the map at `path` into `table`, one QTableWidgetItem a cell.
void LoadTheUsualWay(QTableWidget& table, const std::string& path);

// The map grid as a table model: one display character and one background colour per cell, read from
// the grid when the view asks.
class GridModel : public QAbstractTableModel {
public:
    GridModel();

    // Reads the map at `path` into the model's grid with the program's own reader and shape check.
    void Load(const std::string& path);
    // Empties the model (a 1 x 1 grid), so that the next Load is a real change.
    void Clear();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    map::Grid grid_;
};

// Shows a table view like `grid`, with the same viewport size, and waits until it is exposed. `slot`
// 0 or 1 puts it right of the grid's window, at the top or below: on an X server no window covers
// another, so that each paints and shows all its pixels (bench/run's screen is large enough).
void ShowLike(QTableView& table, const vcl::TStringGrid& grid, int slot);
// Sets the cells of `table` to `size` pixels square (the grid draws its one-pixel lines inside that
// pitch, the table its own).
void SetCellSize(QTableView& table, int size);

} // namespace bench
