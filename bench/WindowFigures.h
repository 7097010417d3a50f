#pragma once
// The window's figures, each printed as report rows beside the reference measured in the same run.
// They expect the main window shown (Form1) and the peers shown beside it.
#include <QTableView>
#include <QTableWidget>

#include "MapFiles.h"
#include "TablePeers.h"

namespace bench {

// The ways of showing the map the grid is measured against.
struct Peers {
    QTableWidget& table;
    QTableView& view;
    GridModel& model;
};

// "Načíst": the handler alone against reading the file, and click to painted against both peers.
void LoadFigures(const MapFiles& maps, Peers& peers);

// "Krok": click to painted on the largest map against the smallest, and a step that scrolls the view.
void StepFigures(const MapFiles& maps);

// A full repaint of the grid area against one copy of an image of it (one solid fill beside), at 13 and
// 20 pixels a cell, and against both peers at 13.
void PaintFigures(const MapFiles& maps, Peers& peers);

// Scrolling by one column and by one row, to painted, at 13 pixels a cell, against a bare scroll area of
// the same viewport; the same grid alone in a window of its own and a full repaint beside.
void ScrollFigures(const MapFiles& maps);

// "Změnit" click to painted, to 13 and to 20 pixels a cell, against the same click with the grid area
// painted by one solid fill; a full repaint at that size beside.
void CellSizeFigures(const MapFiles& maps);

// What loading adds to the process's memory, against both peers, each in a process of its own.
void MemoryFigures(const MapFiles& maps);

// Program start to the first painted window against a bare window showing one label.
void StartupFigures();

// True when the window is shown on an X server, false for the offscreen platform.
bool OnXServer();

} // namespace bench
