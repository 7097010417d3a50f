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

// The cell a screen reader is told has the focus: the current cell while the grid has the keyboard
// focus, otherwise the vehicle's cell when there is one. Screen readers speak focus changes, and the
// vehicle's cell is what a user driving from the buttons wants to hear.
std::optional<QPoint> AccessibleFocusCell(const TStringGrid& grid);

// What the grid tells assistive technology; each does nothing until a client has asked for the grid.
void AnnounceFocusedCell(TStringGrid& grid, QPoint cell);
void AnnounceTableReset(TStringGrid& grid);
void AnnounceCellsChanged(TStringGrid& grid, const QRect& cells);

} // namespace vcl
