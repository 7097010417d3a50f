#pragma once
// The string grid as a table to assistive technology: its rows and columns, each cell's text, which
// cells are selected and in view, and the focused cell. Cell interfaces are made when first asked for,
// so a grid of a million cells costs nothing until a screen reader walks it.
#include <optional>

#include <QPoint>
#include <QRect>

namespace vcl {

class TStringGrid;

// Registers the interface factory with Qt's accessibility, once for the program.
void InstallStringGridAccessibility();

// The cell a screen reader is told has the focus: the vehicle's cell when it moved since the current
// cell did, else the current cell while the grid has the keyboard focus, else the vehicle's cell.
// Screen readers speak focus changes, and the vehicle's new cell is what a user driving wants to hear,
// wherever the keyboard focus is.
std::optional<QPoint> AccessibleFocusCell(const TStringGrid& grid);

// What the grid tells assistive technology; each does nothing until a client has asked for the grid.
void AnnounceFocusedCell(TStringGrid& grid, QPoint cell);
void AnnounceTableReset(TStringGrid& grid);
void AnnounceCellsChanged(TStringGrid& grid, const QRect& cells);

} // namespace vcl
