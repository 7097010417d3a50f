/*
 * Draws ways and captions over a grid's cells and tells which viewport pixels they may touch. Cell
 * positions are read from the grid's CellRect at the time of the call and nothing is kept between
 * calls, so an area holds only until the grid scrolls or changes its cell size. Painting and area
 * functions share the same size helpers: a change to a marker's size or a pen has to stay within
 * ReachOf, or partial repaints leave remains behind.
 */
#include "vcl/GridOverlay.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include "vcl/StringGrid.h"

namespace vcl {
namespace {

// A light casing under every stroke keeps a dark line readable on dark cells, walls included.
const QColor Casing(0xff, 0xff, 0xff);
const QColor FaultColor(0xc4, 0x00, 0x00);
const QColor CaptionText(0x10, 0x10, 0x10);
const QColor CaptionBox(0xff, 0xff, 0xff);
const QColor CaptionFrame(0x50, 0x50, 0x50);
constexpr int CaptionMargin = 6;
constexpr int CaptionPadding = 5;
// The limit for the text alone; the padding comes on top of it.
constexpr int CaptionMaxWidth = 460;

int CellSizeOf(const TStringGrid& grid)
{
    // The shorter side counts, so that round marks fit cells that are not square; at least 1 keeps
    // the sizes derived from it positive.
    return std::max(1, std::min(grid.DefaultColWidth(), grid.DefaultRowHeight()));
}

QPointF CentreOf(const TStringGrid& grid, QPoint cell)
{
    // Dividing by 2.0 keeps half pixels: a cell at x 30 that is 15 wide has its centre at 37.5.
    const QRect rect = grid.CellRect(cell.x(), cell.y());
    return QPointF(rect.x() + rect.width() / 2.0, rect.y() + rect.height() / 2.0);
}

// How far from a cell's centre any mark of a way may reach: a stop's ring or a fault's cross, with casing.
int ReachOf(const TStringGrid& grid)
{
    // For 24 pixel cells this is 12 + 4 + 2 = 18. The largest mark, the cross, needs about 10.1
    // for its arm and 3.4 for half its cased pen.
    return CellSizeOf(grid) / 2 + static_cast<int>(std::ceil(WayPenWidth(CellSizeOf(grid)))) + 2;
}

QRect AreaAround(QPointF a, QPointF b, int reach)
{
    // The second point may lie left of or above the first, hence normalized; toAlignedRect rounds
    // outwards, so no part of a pixel is lost.
    const QRectF box = QRectF(a, b).normalized();
    return box.toAlignedRect().adjusted(-reach, -reach, reach, reach);
}

// The cells (x column, y row) under `area` grown by `reach` pixels, one more each way.
QRect CellsAround(const TStringGrid& grid, const QRect& area, int reach)
{
    // Measured between neighbouring cells, so any gap between them counts too; at least 1, as it
    // is a divisor.
    const int pitchX = std::max(1, grid.CellRect(1, 0).x() - grid.CellRect(0, 0).x());
    const int pitchY = std::max(1, grid.CellRect(0, 1).y() - grid.CellRect(0, 0).y());
    const QRect grown = area.adjusted(-reach, -reach, reach, reach);
    // Rounds down for negative pixels too: -1 at a pitch of 16 gives -1, where plain division
    // would give 0 and miss the cell left of the view.
    auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    // The result may run past the grid's edges, so it serves for comparisons, not for looking up
    // cells.
    return QRect(
        QPoint(grid.LeftCol() + floorDiv(grown.left(), pitchX) - 1, grid.TopRow() + floorDiv(grown.top(), pitchY) - 1),
        QPoint(grid.LeftCol() + floorDiv(grown.right(), pitchX) + 1,
               grid.TopRow() + floorDiv(grown.bottom(), pitchY) + 1));
}

QPen Stroke(const QColor& color, qreal width)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// One segment, dashed from `offset` pixels into the way's pattern.
void PaintSegment(QPainter& painter, QPointF a, QPointF b, const OverlayWay& way, qreal width, qreal offset)
{
    // Two pixels wider than the line, which leaves one pixel of casing on either side.
    painter.setPen(Stroke(Casing, width + 2));
    painter.drawLine(a, b);
    QPen line = Stroke(way.color, width);
    if (way.dashed) {
        // Round caps would stretch the dashes into the gaps.
        line.setCapStyle(Qt::FlatCap);
        line.setDashPattern({3, 2});
        // Qt counts dash lengths and offsets in pen widths: at width 4 a dash is 12 pixels and a
        // gap 8, and an offset of 30 pixels becomes 7.5.
        line.setDashOffset(offset / width);
    }
    painter.setPen(line);
    painter.drawLine(a, b);
}

void PaintRing(QPainter& painter, QPointF centre, qreal radius, const QColor& color, qreal width)
{
    // PaintDot leaves its fill colour in the painter, which would otherwise fill the ring.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(Stroke(Casing, width + 2));
    painter.drawEllipse(centre, radius, radius);
    painter.setPen(Stroke(color, width));
    painter.drawEllipse(centre, radius, radius);
}

void PaintDot(QPainter& painter, QPointF centre, qreal radius, const QColor& color)
{
    painter.setPen(Stroke(Casing, 1));
    painter.setBrush(color);
    painter.drawEllipse(centre, radius, radius);
}

void PaintCross(QPainter& painter, QPointF centre, qreal half, qreal width)
{
    const QPointF a(half, half);
    const QPointF b(half, -half);
    // Both casing strokes come before both coloured ones; otherwise the second stroke's casing
    // would cut through the first.
    for (const QPen& pen : {Stroke(Casing, width + 2), Stroke(FaultColor, width)}) {
        painter.setPen(pen);
        painter.drawLine(centre - a, centre + a);
        painter.drawLine(centre - b, centre + b);
    }
}

QRect CaptionTextRect(const TStringGrid& grid, const QString& text, const QFont& font)
{
    // A viewport 400 wide leaves 400 - 22 = 378 for the text; from 482 on, the maximum of 460
    // applies.
    const int room = grid.viewport()->width() - 2 * (CaptionMargin + CaptionPadding);
    const int width = std::max(1, std::min(CaptionMaxWidth, room));
    // The height of 65536 is there so as not to limit the text; only the width makes it wrap.
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 1 << 16), Qt::TextWordWrap, text);
}

} // namespace

qreal WayPenWidth(int cellSize)
{
    // 24 pixel cells get a pen of 4; cells of 12 or less get 2.
    return std::max(2.0, cellSize / 6.0);
}

void PaintWay(QPainter& painter, const TStringGrid& grid, const OverlayWay& way, const QRect& area)
{
    // Without cells, the stops and the fault are not painted either.
    if (way.cells.empty())
        return;
    const int cellSize = CellSizeOf(grid);
    const qreal width = WayPenWidth(cellSize);
    const int reach = ReachOf(grid);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The cells whose segments may reach into the area, so that most segments are passed over with a
    // few comparisons: a long drive has many.
    const QRect nearCells = CellsAround(grid, area, reach);
    // Pixels from the way's start to the current segment. Only dashed ways need it, so only they
    // go through their far segments as well.
    qreal travelled = 0;
    for (std::size_t i = 1; i < way.cells.size(); ++i) {
        const QPoint a = way.cells[i - 1];
        const QPoint b = way.cells[i];
        const bool near = std::max(a.x(), b.x()) >= nearCells.left() && std::min(a.x(), b.x()) <= nearCells.right() &&
                          std::max(a.y(), b.y()) >= nearCells.top() && std::min(a.y(), b.y()) <= nearCells.bottom();
        // A landing on the cell it came from (a goal, driven on at rest) draws nothing new.
        if (!near && !way.dashed)
            continue;
        const QPointF from = CentreOf(grid, a);
        const QPointF to = CentreOf(grid, b);
        if (near && a != b && AreaAround(from, to, reach).intersects(area))
            PaintSegment(painter, from, to, way, width, travelled);
        // Added for unpainted segments too: after a first segment of 32 pixels the next one starts
        // 32 into the pattern, whether or not the first was in the area.
        travelled += std::hypot(to.x() - from.x(), to.y() - from.y());
    }
    // Grown so that a mark centred outside the area but reaching into it is painted. Dots, rings
    // and the cross follow the lines, so they lie on top.
    const QRect near = area.adjusted(-reach, -reach, reach, reach);
    if (way.landingDots) {
        for (const QPoint& cell : way.cells) {
            const QPointF centre = CentreOf(grid, cell);
            if (near.contains(centre.toPoint()))
                PaintDot(painter, centre, width, way.color);
        }
    }
    for (const QPoint& cell : way.stops) {
        const QPointF centre = CentreOf(grid, cell);
        if (near.contains(centre.toPoint()))
            PaintRing(painter, centre, cellSize * 0.36, way.color, width);
    }
    if (way.fault) {
        const QPointF centre = CentreOf(grid, *way.fault);
        if (near.contains(centre.toPoint()))
            PaintCross(painter, centre, cellSize * 0.42, width * 1.2);
    }
}

QRect SegmentArea(const TStringGrid& grid, QPoint from, QPoint to)
{
    // Half the pen, its casing and a pixel of smoothing.
    const int reach = static_cast<int>(std::ceil(WayPenWidth(CellSizeOf(grid)) / 2)) + 2;
    return AreaAround(CentreOf(grid, from), CentreOf(grid, to), reach);
}

QRect MarkerArea(const TStringGrid& grid, QPoint cell)
{
    const QPointF centre = CentreOf(grid, cell);
    // The box around a single point is at most a pixel across, so the reach alone sets the size.
    return AreaAround(centre, centre, ReachOf(grid));
}

QRect CaptionArea(const TStringGrid& grid, const QString& text, const QFont& font)
{
    if (text.isEmpty())
        return {};
    const QRect textRect = CaptionTextRect(grid, text, font);
    // Only the size of the measured text is used; its position comes from the corner chosen below.
    const QSize size(textRect.width() + 2 * CaptionPadding, textRect.height() + 2 * CaptionPadding);
    const QRect view = grid.viewport()->rect().adjusted(CaptionMargin, CaptionMargin, -CaptionMargin, -CaptionMargin);
    // In order of preference. QRect's right and bottom are the last pixels inside, hence the + 1:
    // with a right edge of 393 and a width of 210 the box starts at 184.
    const QRect corners[] = {
        QRect(QPoint(view.right() - size.width() + 1, view.bottom() - size.height() + 1), size),
        QRect(QPoint(view.right() - size.width() + 1, view.top()), size),
        QRect(QPoint(view.left(), view.bottom() - size.height() + 1), size),
        QRect(view.topLeft(), size),
    };
    // The first corner that covers no cell of the map; the bottom right one where every corner does.
    const map::Grid& cells = grid.Grid();
    // Spans the whole map in viewport pixels, including what is scrolled out of view.
    const QRect map =
        QRect(grid.CellRect(0, 0).topLeft(), grid.CellRect(cells.ColCount() - 1, cells.RowCount() - 1).bottomRight());
    for (const QRect& corner : corners) {
        if (!corner.intersects(map))
            return corner;
    }
    return corners[0];
}

void PaintCaption(QPainter& painter, const TStringGrid& grid, const QString& text, const QFont& font)
{
    // Asks for the same area that callers repaint, so text and font must be the same in both
    // calls.
    const QRect box = CaptionArea(grid, text, font);
    if (box.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(CaptionFrame);
    painter.setBrush(CaptionBox);
    // A one pixel pen draws the right and bottom edges just past the rectangle's size; one less
    // keeps the frame inside the box.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.setFont(font);
    painter.setPen(CaptionText);
    painter.drawText(box.adjusted(CaptionPadding, CaptionPadding, -CaptionPadding, -CaptionPadding), Qt::TextWordWrap,
                     text);
    painter.restore();
}

} // namespace vcl
