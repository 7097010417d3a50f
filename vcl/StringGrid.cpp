/*
 * Shows a grid of single characters as a scrollable table with a current cell, a selection, a
 * marked vehicle cell and overlays. The scroll bars count whole columns and rows, so their values
 * are the first column and row in view and all pixel positions follow from them. The grid reports
 * its changes through GridResized and CellsChanged, which mark areas for repainting; paintEvent
 * then draws cells, overlays, vehicle and focus frame in that order. Cells are normally drawn from
 * cached tiles, one for each pair of character and shade, so whatever changes a tile's look must
 * also reset the cache. Mouse and keyboard both move the current cell through MoveCurrent, which
 * limits it to the grid.
 */
#include "vcl/StringGrid.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include "vcl/FlatScrollBarStyle.h"
#include "vcl/StringGridAccessible.h"
#include "vcl/Windows1250.h"

namespace vcl {
namespace {

// Cells larger than this are drawn directly instead of from cached tiles.
constexpr int MaxCachedCellArea = 256 * 256;
// CopyCellsInto finds its start address with this, so the image it copies into must hold 32-bit
// pixels.
constexpr int BytesPerPixel = 4;
// The vehicle's outline, inside its cell.
constexpr int OutlineWidth = 2;

} // namespace

TStringGrid::TStringGrid(QWidget* parent)
    : TControl<QAbstractScrollArea>(parent), tiles_([this](QPainter& painter, TileKey key) { DrawTile(painter, key); })
{
    InstallStringGridAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    // Qt clears nothing before painting, so paintEvent has to fill every pixel it is asked for,
    // also those beyond the map.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    horizontalScrollBar()->setTracking(true);
    verticalScrollBar()->setTracking(true);
    UseFlatScrollBars(*this);
    tiles_.SetSize(QSize(PitchX(), PitchY()));
    grid_.SetListener(this);
    UpdateScrollBars();
}

TStringGrid::~TStringGrid()
{
    // From here on, no change of the grid may call into a widget that is being destroyed.
    grid_.SetListener(nullptr);
}

void TStringGrid::SetDefaultColWidth(int width)
{
    width = std::max(width, 0);
    if (width == colWidth_)
        return;
    colWidth_ = width;
    // The tiles are rebuilt when next painted, so that setting both sizes builds them once.
    tiles_.SetSize(QSize(PitchX(), PitchY()));
    // UpdateAll comes before UpdateScrollBars: a new range may change a bar's value, and with
    // repaintingAll_ set scrollContentsBy then repaints instead of moving pixels drawn at the old
    // pitch.
    UpdateAll();
    UpdateScrollBars();
}

void TStringGrid::SetDefaultRowHeight(int height)
{
    height = std::max(height, 0);
    if (height == rowHeight_)
        return;
    rowHeight_ = height;
    tiles_.SetSize(QSize(PitchX(), PitchY()));
    UpdateAll();
    UpdateScrollBars();
}

int TStringGrid::LeftCol() const
{
    return horizontalScrollBar()->value();
}

int TStringGrid::TopRow() const
{
    return verticalScrollBar()->value();
}

bool TStringGrid::IsCellFullyVisible(QPoint cell) const
{
    return cell.x() >= LeftCol() && cell.x() < LeftCol() + FullyVisibleCols() && cell.y() >= TopRow() &&
           cell.y() < TopRow() + FullyVisibleRows();
}

// Both corners belong to the selection: an anchor at (5, 2) and a current cell at (3, 4) give
// columns 3 to 5 and rows 2 to 4.
QRect TStringGrid::Selection() const
{
    return QRect(QPoint(std::min(anchor_.x(), current_.x()), std::min(anchor_.y(), current_.y())),
                 QPoint(std::max(anchor_.x(), current_.x()), std::max(anchor_.y(), current_.y())));
}

// In viewport pixels and without the grid lines; a cell left of or above the view gets negative
// coordinates.
QRect TStringGrid::CellRect(int col, int row) const
{
    return QRect((col - LeftCol()) * PitchX(), (row - TopRow()) * PitchY(), colWidth_, rowHeight_);
}

// Unlike CellAt, this gives nothing for a point on a grid line, past the last cell or outside the
// viewport.
std::optional<QPoint> TStringGrid::CellUnder(QPoint position) const
{
    if (!viewport()->rect().contains(position))
        return std::nullopt;
    const QPoint cell(LeftCol() + position.x() / PitchX(), TopRow() + position.y() / PitchY());
    if (!IsInGrid(cell) || !CellRect(cell.x(), cell.y()).contains(position))
        return std::nullopt;
    return cell;
}

void TStringGrid::SetCellColors(char c, const QColor& background, const QColor& text)
{
    // The cast keeps the index in 0 .. 255 where char is signed.
    cellColors_[static_cast<unsigned char>(c)] = CellColors{background, text};
    // Tiles have their colours painted in, so the cached ones no longer fit.
    tiles_.Forget();
    UpdateAll();
}

TStringGrid::CellColors TStringGrid::ColorsOf(char c) const
{
    if (const auto& colors = cellColors_[static_cast<unsigned char>(c)])
        return *colors;
    return CellColors{palette().color(QPalette::Base), palette().color(QPalette::Text)};
}

// A cell outside the grid counts as no vehicle. The old cell is marked for repainting before
// vehicle_ changes, as its place is lost afterwards.
void TStringGrid::SetVehicleCell(std::optional<QPoint> cell)
{
    if (cell && !IsInGrid(*cell))
        cell.reset();
    if (cell == vehicle_)
        return;
    if (vehicle_)
        UpdateCells(QRect(*vehicle_, QSize(1, 1)));
    vehicle_ = cell;
    if (!vehicle_)
        return;
    UpdateCells(QRect(*vehicle_, QSize(1, 1)));
    ScrollIntoView(*vehicle_);
    // The flag is set before the announcement, as it is in MoveCurrent and focusInEvent.
    vehicleMovedLast_ = true;
    AnnounceFocusedCell(*this, *vehicle_);
}

QColor TStringGrid::VehicleOutlineColor() const
{
    // An invalid colour stands for the palette's text colour, so the outline follows a palette
    // change until a colour is set.
    return vehicleOutline_.isValid() ? vehicleOutline_ : palette().color(QPalette::Text);
}

void TStringGrid::SetVehicleOutlineColor(const QColor& color)
{
    vehicleOutline_ = color;
    if (vehicle_)
        UpdateCells(QRect(*vehicle_, QSize(1, 1)));
}

bool TStringGrid::IsInGrid(QPoint cell) const
{
    return cell.x() >= 0 && cell.y() >= 0 && cell.x() < grid_.ColCount() && cell.y() < grid_.RowCount();
}

// The last cell in view needs no line after it, hence the added LineWidth: with a pitch of 21 and
// a line of 1, 104 pixels hold (104 + 1) / 21 = 5 columns. At least 1 is returned even when the
// view is narrower than a cell, so paging and scrolling still move.
int TStringGrid::FullyVisibleCols() const
{
    return std::max(1, (viewport()->width() + LineWidth) / PitchX());
}

int TStringGrid::FullyVisibleRows() const
{
    return std::max(1, (viewport()->height() + LineWidth) / PitchY());
}

void TStringGrid::UpdateScrollBars()
{
    // Decide on the bars from the whole area first: a map that fits without them gets none, even
    // though with both bars shown it would seem to need each of them.
    const QRect area = contentsRect();
    const int barExtent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // The line after the last column is not counted, so a map that lacks only that line's room
    // still fits. The product is made in 64 bits because a large grid could overflow int.
    const long long mapWidth = static_cast<long long>(grid_.ColCount()) * PitchX() - LineWidth;
    const long long mapHeight = static_cast<long long>(grid_.RowCount()) * PitchY() - LineWidth;
    int width = area.width();
    int height = area.height();
    bool horizontalNeeded = mapWidth > width;
    bool verticalNeeded = mapHeight > height;
    if (horizontalNeeded)
        height -= barExtent;
    if (!verticalNeeded && mapHeight > height)
        verticalNeeded = true;
    if (verticalNeeded)
        width -= barExtent;
    if (!horizontalNeeded && mapWidth > width) {
        horizontalNeeded = true;
        height -= barExtent;
    }
    const int cols = std::max(1, (width + LineWidth) / PitchX());
    const int rows = std::max(1, (height + LineWidth) / PitchY());

    QScrollBar* horizontal = horizontalScrollBar();
    // Under Qt's as-needed policy a bar with an empty range is hidden, so a needed bar gets a
    // range of at least 1, and an unneeded one gets 0.
    horizontal->setRange(0, horizontalNeeded ? std::max(1, grid_.ColCount() - cols) : 0);
    horizontal->setPageStep(cols);
    horizontal->setSingleStep(1);
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, verticalNeeded ? std::max(1, grid_.RowCount() - rows) : 0);
    vertical->setPageStep(rows);
    vertical->setSingleStep(1);
}

// The anchor and the current cell move to the nearest cell left in the grid, while a vehicle
// outside it is dropped, not moved. As in SetDefaultColWidth, UpdateAll has to precede
// UpdateScrollBars.
void TStringGrid::GridResized()
{
    const QPoint last(grid_.ColCount() - 1, grid_.RowCount() - 1);
    anchor_ = QPoint(std::min(anchor_.x(), last.x()), std::min(anchor_.y(), last.y()));
    current_ = QPoint(std::min(current_.x(), last.x()), std::min(current_.y(), last.y()));
    if (vehicle_ && !IsInGrid(*vehicle_))
        vehicle_.reset();
    UpdateAll();
    UpdateScrollBars();
    AnnounceTableReset(*this);
}

void TStringGrid::CellsChanged(int col, int row, int count)
{
    UpdateCells(QRect(col, row, count, 1));
    AnnounceCellsChanged(*this, QRect(col, row, count, 1));
}

void TStringGrid::UpdateCells(const QRect& cells)
{
    // Only what is in view needs painting; the rest is read when it scrolls in.
    const QRect inView(LeftCol(), TopRow(), FullyVisibleCols() + 1, FullyVisibleRows() + 1);
    const QRect dirty = cells.intersected(inView);
    if (dirty.isEmpty())
        return;
    const QRect first = CellRect(dirty.left(), dirty.top());
    // Whole pitches are taken, so the lines after the cells are repainted too; the selection
    // shades them as well.
    viewport()->update(first.x(), first.y(), dirty.width() * PitchX(), dirty.height() * PitchY());
}

void TStringGrid::UpdateAll()
{
    // Stays set until a paint event spans the whole viewport; meanwhile scrollContentsBy moves no
    // pixels, as they may be out of date.
    repaintingAll_ = true;
    viewport()->update();
}

// Always gives a cell of the grid: a point on a line belongs to the cell before it, and one beyond
// an edge is brought to the nearest cell in that direction.
QPoint TStringGrid::CellAt(QPoint position) const
{
    const int col = LeftCol() + std::max(position.x(), 0) / PitchX();
    const int row = TopRow() + std::max(position.y(), 0) / PitchY();
    return QPoint(std::min(col, grid_.ColCount() - 1), std::min(row, grid_.RowCount() - 1));
}

// Callers may pass a cell beyond the edges, as paging and dragging do. The grid must have at least
// one column and one row, since std::clamp needs an upper bound not below 0. With `extend` the
// anchor stays and the selection stretches from it; otherwise the selection shrinks to the one
// cell.
void TStringGrid::MoveCurrent(QPoint cell, bool extend)
{
    cell.setX(std::clamp(cell.x(), 0, grid_.ColCount() - 1));
    cell.setY(std::clamp(cell.y(), 0, grid_.RowCount() - 1));
    // Taken before the move, so that the cells that lose their shade are repainted along with
    // those that gain it.
    const QRect before = Selection();
    const QPoint previous = current_;
    current_ = cell;
    if (!extend)
        anchor_ = cell;
    UpdateCells(before);
    UpdateCells(Selection());
    ScrollIntoView(cell);
    if (current_ != previous)
        vehicleMovedLast_ = false;
    if (hasFocus() && current_ != previous)
        AnnounceFocusedCell(*this, current_);
}

// Scrolls no further than needed: with columns 0 to 4 fully in view, column 7 sets the bar to 7 -
// 5 + 1 = 3, which shows 3 to 7.
void TStringGrid::ScrollIntoView(QPoint cell)
{
    QScrollBar* horizontal = horizontalScrollBar();
    if (cell.x() < horizontal->value())
        horizontal->setValue(cell.x());
    else if (cell.x() >= horizontal->value() + FullyVisibleCols())
        horizontal->setValue(cell.x() - FullyVisibleCols() + 1);
    QScrollBar* vertical = verticalScrollBar();
    if (cell.y() < vertical->value())
        vertical->setValue(cell.y());
    else if (cell.y() >= vertical->value() + FullyVisibleRows())
        vertical->setValue(cell.y() - FullyVisibleRows() + 1);
}

// Returns bits that tell DrawTile which parts to shade. A line is shaded only between two selected
// cells: with columns 3 to 5 of one row selected and 5 current, column 3 gets the cell and its
// right line, and column 5 gets 0.
int TStringGrid::ShadeOf(int col, int row, const QRect& selection) const
{
    if (!selection.contains(col, row))
        return 0;
    // The current cell stays unshaded: it is shown by its focus frame, so that a lone current cell
    // looks like any other cell of its kind.
    int shade = QPoint(col, row) == current_ ? 0 : ShadeCell;
    const bool right = col < selection.right();
    const bool below = row < selection.bottom();
    if (right)
        shade |= ShadeRightLine;
    if (below)
        shade |= ShadeBottomLine;
    if (right && below)
        shade |= ShadeCorner;
    return shade;
}

// May depend only on the key and on the widget's sizes, colours and font, never on the cell's
// place, since one tile serves all cells with the same key. Anything else drawn here would need
// its own part in the key.
void TStringGrid::DrawTile(QPainter& painter, TileKey key) const
{
    const CellColors colors = ColorsOf(static_cast<char>(key.character));
    const QRect cell(0, 0, colWidth_, rowHeight_);
    painter.fillRect(cell, colors.background);
    // Codes below 0x20 show as an empty cell with its background.
    if (key.character >= 0x20 && !cell.isEmpty()) {
        painter.save();
        painter.setClipRect(cell);
        painter.setPen(colors.text);
        painter.setFont(font());
        painter.drawText(cell, Qt::AlignCenter, QString(FromWindows1250(key.character)));
        painter.restore();
    }
    const QColor line = palette().color(QPalette::Mid);
    // The vertical line runs the full pitch and takes in the corner; the horizontal one stops at
    // the cell's width.
    painter.fillRect(QRect(colWidth_, 0, LineWidth, PitchY()), line);
    painter.fillRect(QRect(0, rowHeight_, colWidth_, LineWidth), line);
    if (key.shade == 0)
        return;
    QColor highlight = palette().color(QPalette::Highlight);
    // The highlight is translucent, so the cell, the two lines and the corner are filled as
    // separate parts: where fills overlapped, the shade would come out darker.
    highlight.setAlpha(96);
    if (key.shade & ShadeCell)
        painter.fillRect(cell, highlight);
    if (key.shade & ShadeRightLine)
        painter.fillRect(QRect(colWidth_, 0, LineWidth, rowHeight_), highlight);
    if (key.shade & ShadeBottomLine)
        painter.fillRect(QRect(0, rowHeight_, colWidth_, LineWidth), highlight);
    if (key.shade & ShadeCorner)
        painter.fillRect(QRect(colWidth_, rowHeight_, LineWidth, LineWidth), highlight);
}

void TStringGrid::paintEvent(QPaintEvent* event)
{
    // Set before any tile is fetched, so that the tiles match the resolution of the screen the
    // widget is on now.
    tiles_.SetRatio(viewport()->devicePixelRatioF());
    if (event->rect().contains(viewport()->rect()))
        repaintingAll_ = false;
    QPainter painter(viewport());
    // The map's part of the view; everything right of it and below it is the window's colour.
    const long long mapWidth = static_cast<long long>(grid_.ColCount() - LeftCol()) * PitchX();
    const long long mapHeight = static_cast<long long>(grid_.RowCount() - TopRow()) * PitchY();
    const QRect map(0, 0, static_cast<int>(std::min<long long>(mapWidth, viewport()->width())),
                    static_cast<int>(std::min<long long>(mapHeight, viewport()->height())));
    const QColor beyond = palette().color(QPalette::Window);
    // Each rectangle is split into its part on the map and the rest, which together cover it
    // completely.
    for (const QRect& rect : event->region()) {
        const QRect cells = rect.intersected(map);
        if (!cells.isEmpty())
            PaintCells(painter, cells);
        for (const QRect& outside : QRegion(rect).subtracted(map))
            painter.fillRect(outside, beyond);
    }
    for (Overlay* overlay : overlays_) {
        // An overlay may change the pen, the clip or the transform without affecting what is
        // painted after it.
        painter.save();
        overlay->PaintOverCells(painter, *this, event->rect());
        painter.restore();
    }
    PaintVehicleAndFocus(painter, event->rect());
}

// Takes an area in viewport pixels that lies on the map, and calls `paintRow` once for each row it
// touches, cut cells included. With a pitch of 21, pixels 50 to 100 touch view columns 50 / 21 = 2
// to 100 / 21 = 4, so three keys are made. rowKeys_ is refilled for every row, so `paintRow` has
// to finish with the keys before it returns.
void TStringGrid::ForEachTileRow(const QRect& area, const std::function<void(const TileRow&)>& paintRow)
{
    const QRect selection = Selection();
    const int left = LeftCol();
    const int top = TopRow();
    const int firstViewCol = area.left() / PitchX();
    rowKeys_.resize(static_cast<std::size_t>(area.right() / PitchX() - firstViewCol + 1));
    for (int viewRow = area.top() / PitchY(); viewRow <= area.bottom() / PitchY(); ++viewRow) {
        const int row = top + viewRow;
        // Rows outside the selection skip ShadeOf for each of their cells.
        const bool rowSelected = row >= selection.top() && row <= selection.bottom();
        for (std::size_t i = 0; i < rowKeys_.size(); ++i) {
            const int col = left + firstViewCol + static_cast<int>(i);
            rowKeys_[i] = TileKey{static_cast<unsigned char>(grid_.CharAt(col, row)),
                                  rowSelected ? ShadeOf(col, row, selection) : 0};
        }
        paintRow(TileRow{viewRow, firstViewCol, rowKeys_});
    }
}

// Picks one of three ways: cells too large to cache are drawn one by one, otherwise tiles are
// copied straight into the target's memory, and where that is not possible the painter draws them
// as images.
void TStringGrid::PaintCells(QPainter& painter, const QRect& area)
{
    if (colWidth_ * rowHeight_ > MaxCachedCellArea) {
        ForEachTileRow(area, [&](const TileRow& row) {
            for (std::size_t i = 0; i < row.keys.size(); ++i) {
                painter.save();
                painter.translate((row.firstViewCol + static_cast<int>(i)) * PitchX(), row.viewRow * PitchY());
                DrawTile(painter, row.keys[i]);
                painter.restore();
            }
        });
        return;
    }
    if (CopyCellsInto(painter, area))
        return;
    ForEachTileRow(area, [&](const TileRow& row) {
        for (std::size_t i = 0; i < row.keys.size(); ++i)
            painter.drawImage(QPoint((row.firstViewCol + static_cast<int>(i)) * PitchX(), row.viewRow * PitchY()),
                              tiles_.Tile(row.keys[i]));
    });
}

// False means that nothing was painted and the caller must draw the cells itself. True also covers
// the case where clipping leaves nothing to paint.
bool TStringGrid::CopyCellsInto(QPainter& painter, const QRect& area)
{
    QPoint origin;
    QImage* target = CopyTarget(painter, &origin);
    if (!target || tiles_.Ratio() != 1)
        return false;
    // Only where the painter may paint: the region being repainted, less what covers this widget.
    QRegion allowed = QRegion(area.translated(origin)).intersected(target->rect());
    const QRegion clip = painter.paintEngine()->systemClip();
    if (!clip.isEmpty())
        allowed = allowed.intersected(clip);

    // Every tile has the same size and format, so the same line length.
    const qsizetype tileStride = tiles_.BytesPerLine();
    // The address of the widget's own top left pixel within the target: an origin of (10, 20) with
    // 4000 bytes a line lies 20 * 4000 + 10 * 4 = 80040 bytes in. Rectangles are therefore moved
    // back by the origin below.
    uchar* view = target->bits() + origin.y() * target->bytesPerLine() + origin.x() * BytesPerPixel;
    for (const QRect& device : allowed) {
        const QRect rect = device.translated(-origin);
        // The tiles are looked up (and built) here, on the widget's thread; the copy only reads them.
        blockBits_.clear();
        int tilesPerRow = 0;
        QPoint firstTile;
        ForEachTileRow(rect, [&](const TileRow& row) {
            if (blockBits_.empty())
                firstTile = QPoint(row.firstViewCol * PitchX(), row.viewRow * PitchY());
            tilesPerRow = static_cast<int>(row.keys.size());
            for (const TileKey key : row.keys)
                blockBits_.push_back(tiles_.Bits(key));
        });
        // blockBits_ holds the tile pointers row after row, tilesPerRow to each. They must stay
        // valid until the copy is done, so nothing may reset the tiles in between.
        CopyTileBlock(TileBlock{view, target->bytesPerLine(), rect, firstTile, QSize(PitchX(), PitchY()),
                                blockBits_.data(), tilesPerRow, tileStride});
    }
    return true;
}

void TStringGrid::PaintVehicleAndFocus(QPainter& painter, const QRect& area) const
{
    if (vehicle_ && IsInGrid(*vehicle_)) {
        const QRect cell = CellRect(vehicle_->x(), vehicle_->y());
        if (cell.intersects(area)) {
            const QColor color = VehicleOutlineColor();
            // With 2 pixels on each side, a cell up to 4 pixels wide or high has no inside left
            // and is filled whole.
            if (cell.width() <= 2 * OutlineWidth || cell.height() <= 2 * OutlineWidth) {
                painter.fillRect(cell, color);
            } else {
                const QRect inner = cell.adjusted(OutlineWidth, OutlineWidth, -OutlineWidth, -OutlineWidth);
                for (const QRect& part : QRegion(cell).subtracted(inner))
                    painter.fillRect(part, color);
            }
        }
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle's size,
        // so it is made smaller to keep the frame inside the cell.
        painter.drawRect(CellRect(current_.x(), current_.y()).adjusted(0, 0, -1, -1));
    }
}

// Null and an overlay already added are ignored. The overlay is kept as a plain pointer and not
// deleted here, so it must outlive its stay in the list; overlays are painted in the order they
// were added.
void TStringGrid::AddOverlay(Overlay* overlay)
{
    if (!overlay || std::find(overlays_.begin(), overlays_.end(), overlay) != overlays_.end())
        return;
    overlays_.push_back(overlay);
    UpdateAll();
}

void TStringGrid::RemoveOverlay(Overlay* overlay)
{
    const auto found = std::find(overlays_.begin(), overlays_.end(), overlay);
    if (found == overlays_.end())
        return;
    overlays_.erase(found);
    UpdateAll();
}

void TStringGrid::UpdateOverlays()
{
    UpdateAll();
}

// True without overlays, so a plain grid scrolls by moving its pixels. An overlay that does not
// move with the cells would be dragged along, which is why one such overlay makes scrollContentsBy
// repaint everything.
bool TStringGrid::OverlaysMoveWithCells() const
{
    return std::all_of(overlays_.begin(), overlays_.end(),
                       [](const Overlay* overlay) { return overlay->MovesWithCells(); });
}

void TStringGrid::resizeEvent(QResizeEvent* event)
{
    TControl<QAbstractScrollArea>::resizeEvent(event);
    UpdateScrollBars();
}

void TStringGrid::changeEvent(QEvent* event)
{
    TControl<QAbstractScrollArea>::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::StyleChange) {
        // The cached tiles were drawn with the old font and palette.
        tiles_.Forget();
        UpdateAll();
    }
}

// Qt passes the change in cells, since the bars count cells, and with the opposite sign: a bar
// going from 3 to 5 gives -2, which at a pitch of 21 moves the picture by -42 pixels.
void TStringGrid::scrollContentsBy(int dx, int dy)
{
    // The pixels that stay in view move; only the cells scrolled in are painted.
    if (repaintingAll_ || !OverlaysMoveWithCells())
        viewport()->update();
    else
        viewport()->scroll(dx * PitchX(), dy * PitchY());
}

void TStringGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        TControl<QAbstractScrollArea>::mousePressEvent(event);
        return;
    }
    selecting_ = true;
    MoveCurrent(CellAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void TStringGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (!selecting_ || !(event->buttons() & Qt::LeftButton))
        return;
    // Dragging past an edge scrolls that way one cell per move.
    const QPoint position = event->position().toPoint();
    // CellAt stays within the grid, so a drag beyond the viewport replaces the coordinate with the
    // first cell past that edge. MoveCurrent limits it again and scrolls to it.
    QPoint cell = CellAt(position);
    if (position.x() < 0)
        cell.setX(LeftCol() - 1);
    else if (position.x() >= viewport()->width())
        cell.setX(LeftCol() + FullyVisibleCols());
    if (position.y() < 0)
        cell.setY(TopRow() - 1);
    else if (position.y() >= viewport()->height())
        cell.setY(TopRow() + FullyVisibleRows());
    MoveCurrent(cell, true);
}

void TStringGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        selecting_ = false;
        event->accept();
        return;
    }
    TControl<QAbstractScrollArea>::mouseReleaseEvent(event);
}

void TStringGrid::keyPressEvent(QKeyEvent* event)
{
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    QPoint cell = current_;
    // The target may leave the grid here, as MoveCurrent brings it back: in 100 rows with 9 in
    // view, Page Down from row 95 asks for 104 and lands on 99.
    switch (event->key()) {
    case Qt::Key_Left:
        cell.rx() -= 1;
        break;
    case Qt::Key_Right:
        cell.rx() += 1;
        break;
    case Qt::Key_Up:
        cell.ry() -= 1;
        break;
    case Qt::Key_Down:
        cell.ry() += 1;
        break;
    case Qt::Key_PageUp:
        cell.ry() -= FullyVisibleRows();
        break;
    case Qt::Key_PageDown:
        cell.ry() += FullyVisibleRows();
        break;
    case Qt::Key_Home:
        cell.setX(0);
        if (control)
            cell.setY(0);
        break;
    case Qt::Key_End:
        cell.setX(grid_.ColCount() - 1);
        if (control)
            cell.setY(grid_.RowCount() - 1);
        break;
    default:
        TControl<QAbstractScrollArea>::keyPressEvent(event);
        return;
    }
    MoveCurrent(cell, extend);
}

void TStringGrid::focusInEvent(QFocusEvent* event)
{
    TControl<QAbstractScrollArea>::focusInEvent(event);
    // The dotted frame is painted only while the widget has the focus, so its cell is repainted
    // here and again in focusOutEvent.
    UpdateCells(QRect(current_, current_));
    vehicleMovedLast_ = false;
    AnnounceFocusedCell(*this, current_);
}

void TStringGrid::focusOutEvent(QFocusEvent* event)
{
    TControl<QAbstractScrollArea>::focusOutEvent(event);
    UpdateCells(QRect(current_, current_));
}

} // namespace vcl
