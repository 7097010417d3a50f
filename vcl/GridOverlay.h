#pragma once
// What an overlay of a grid draws over its cells (see TStringGrid::Overlay): lines through cell centres,
// markers on cells, a caption in a corner of the view.
#include <optional>
#include <vector>

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>

class QPainter;

namespace vcl {

class TStringGrid;

// A way over the grid: cells (x column, y row) joined in order through their centres.
struct OverlayWay {
    std::vector<QPoint> cells;
    std::vector<QPoint> stops;   // a ring in each
    std::optional<QPoint> fault; // a cross over it
    QColor color;
    bool dashed = false;
    bool landingDots = false; // a dot on every cell of `cells`
};

// The pen of a way on cells of `cellSize` pixels; thin, yet readable at every cell size.
qreal WayPenWidth(int cellSize);

// Paints the parts of `way` that reach into `area`. A dashed way's pattern runs from its first cell,
// so that any part repainted alone matches the whole.
void PaintWay(QPainter& painter, const TStringGrid& grid, const OverlayWay& way, const QRect& area);

// Viewport pixels that the segment from cell `from` to cell `to` may touch: what to repaint when a way
// grows by that segment. The markers on its cells reach further: MarkerArea.
QRect SegmentArea(const TStringGrid& grid, QPoint from, QPoint to);
// Viewport pixels that a marker on `cell` (a stop, a fault, a landing's dot) may touch.
QRect MarkerArea(const TStringGrid& grid, QPoint cell);

// A caption in a corner of the viewport, on a box of its own: the first of bottom right, top right,
// bottom left and top left that covers no cell, else bottom right. Empty `text`: none.
QRect CaptionArea(const TStringGrid& grid, const QString& text, const QFont& font);
void PaintCaption(QPainter& painter, const TStringGrid& grid, const QString& text, const QFont& font);

} // namespace vcl
