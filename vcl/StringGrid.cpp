#include "vcl/StringGrid.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include "vcl/Windows1250.h"

namespace vcl {
namespace {

// Cells larger than this are drawn directly instead of from cached images.
constexpr int MaxCachedCellArea = 256 * 256;

} // namespace

TStringGrid::TStringGrid(QWidget* parent) : TControl<QAbstractScrollArea>(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    horizontalScrollBar()->setTracking(true);
    verticalScrollBar()->setTracking(true);
    grid_.SetListener(this);
    UpdateScrollBars();
}

TStringGrid::~TStringGrid()
{
    grid_.SetListener(nullptr);
}

void TStringGrid::SetDefaultColWidth(int width)
{
    width = std::max(width, 0);
    if (width == colWidth_)
        return;
    colWidth_ = width;
    ForgetCellImages();
    UpdateScrollBars();
    viewport()->update();
}

void TStringGrid::SetDefaultRowHeight(int height)
{
    height = std::max(height, 0);
    if (height == rowHeight_)
        return;
    rowHeight_ = height;
    ForgetCellImages();
    UpdateScrollBars();
    viewport()->update();
}

int TStringGrid::LeftCol() const
{
    return horizontalScrollBar()->value();
}

int TStringGrid::TopRow() const
{
    return verticalScrollBar()->value();
}

QRect TStringGrid::Selection() const
{
    return QRect(QPoint(std::min(anchor_.x(), current_.x()), std::min(anchor_.y(), current_.y())),
                 QPoint(std::max(anchor_.x(), current_.x()), std::max(anchor_.y(), current_.y())));
}

QRect TStringGrid::CellRect(int col, int row) const
{
    return QRect((col - LeftCol()) * PitchX(), (row - TopRow()) * PitchY(), colWidth_, rowHeight_);
}

void TStringGrid::SetCellColors(char c, const QColor& background, const QColor& text)
{
    cellColors_[static_cast<unsigned char>(c)] = CellColors{background, text};
    ForgetCellImages();
    viewport()->update();
}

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
    horizontal->setRange(0, horizontalNeeded ? std::max(1, grid_.ColCount() - cols) : 0);
    horizontal->setPageStep(cols);
    horizontal->setSingleStep(1);
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, verticalNeeded ? std::max(1, grid_.RowCount() - rows) : 0);
    vertical->setPageStep(rows);
    vertical->setSingleStep(1);
}

void TStringGrid::GridResized()
{
    const QPoint last(grid_.ColCount() - 1, grid_.RowCount() - 1);
    anchor_ = QPoint(std::min(anchor_.x(), last.x()), std::min(anchor_.y(), last.y()));
    current_ = QPoint(std::min(current_.x(), last.x()), std::min(current_.y(), last.y()));
    UpdateScrollBars();
    viewport()->update();
}

void TStringGrid::CellsChanged(int col, int row, int count)
{
    UpdateCells(QRect(col, row, count, 1));
}

void TStringGrid::UpdateCells(const QRect& cells)
{
    // Only what is in view needs painting; the rest is read when it scrolls in.
    const QRect inView(LeftCol(), TopRow(), FullyVisibleCols() + 1, FullyVisibleRows() + 1);
    const QRect dirty = cells.intersected(inView);
    if (dirty.isEmpty())
        return;
    const QRect first = CellRect(dirty.left(), dirty.top());
    viewport()->update(first.x(), first.y(), dirty.width() * PitchX(), dirty.height() * PitchY());
}

QPoint TStringGrid::CellAt(QPoint position) const
{
    const int col = LeftCol() + std::max(position.x(), 0) / PitchX();
    const int row = TopRow() + std::max(position.y(), 0) / PitchY();
    return QPoint(std::min(col, grid_.ColCount() - 1), std::min(row, grid_.RowCount() - 1));
}

void TStringGrid::MoveCurrent(QPoint cell, bool extend)
{
    cell.setX(std::clamp(cell.x(), 0, grid_.ColCount() - 1));
    cell.setY(std::clamp(cell.y(), 0, grid_.RowCount() - 1));
    const QRect before = Selection();
    current_ = cell;
    if (!extend)
        anchor_ = cell;
    UpdateCells(before);
    UpdateCells(Selection());
    ScrollIntoView(cell);
}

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

TStringGrid::CellColors TStringGrid::ColorsOf(unsigned char c) const
{
    if (cellColors_[c])
        return *cellColors_[c];
    return CellColors{palette().color(QPalette::Base), palette().color(QPalette::Text)};
}

void TStringGrid::DrawCell(QPainter& painter, const QRect& rect, unsigned char c) const
{
    const CellColors colors = ColorsOf(c);
    painter.fillRect(rect, colors.background);
    if (c < 0x20)
        return;
    painter.setPen(colors.text);
    painter.setFont(font());
    painter.drawText(rect, Qt::AlignCenter, QString(FromWindows1250(c)));
}

const QPixmap& TStringGrid::CellImage(unsigned char c)
{
    QPixmap& image = cellImages_[c];
    if (image.isNull()) {
        const qreal ratio = viewport()->devicePixelRatioF();
        image = QPixmap(qRound(colWidth_ * ratio), qRound(rowHeight_ * ratio));
        image.setDevicePixelRatio(ratio);
        QPainter painter(&image);
        DrawCell(painter, QRect(0, 0, colWidth_, rowHeight_), c);
    }
    return image;
}

void TStringGrid::ForgetCellImages()
{
    for (QPixmap& image : cellImages_)
        image = QPixmap();
}

void TStringGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    const int left = LeftCol();
    const int top = TopRow();
    const int lastCol = std::min(grid_.ColCount() - 1, left + dirty.right() / PitchX());
    const int lastRow = std::min(grid_.RowCount() - 1, top + dirty.bottom() / PitchY());
    const int firstCol = left + std::max(dirty.left(), 0) / PitchX();
    const int firstRow = top + std::max(dirty.top(), 0) / PitchY();

    // Beyond the map, then the lines, which show through the one-pixel gaps the cells leave.
    painter.fillRect(dirty, palette().color(QPalette::Window));
    const QRect cellArea(0, 0, (lastCol - left + 1) * PitchX(), (lastRow - top + 1) * PitchY());
    painter.fillRect(cellArea.intersected(dirty), palette().color(QPalette::Mid));

    const bool cached = colWidth_ * rowHeight_ <= MaxCachedCellArea;
    for (int row = firstRow; row <= lastRow; ++row) {
        const int y = (row - top) * PitchY();
        for (int col = firstCol; col <= lastCol; ++col) {
            const int x = (col - left) * PitchX();
            const auto c = static_cast<unsigned char>(grid_.CharAt(col, row));
            if (cached)
                painter.drawPixmap(x, y, CellImage(c));
            else
                DrawCell(painter, QRect(x, y, colWidth_, rowHeight_), c);
        }
    }

    const QRect selected = Selection().intersected(QRect(firstCol, firstRow, lastCol - firstCol + 1, lastRow - firstRow + 1));
    if (!selected.isEmpty()) {
        QColor highlight = palette().color(QPalette::Highlight);
        highlight.setAlpha(96);
        const QRect first = CellRect(selected.left(), selected.top());
        painter.fillRect(QRect(first.x(), first.y(), selected.width() * PitchX() - LineWidth,
                               selected.height() * PitchY() - LineWidth),
                         highlight);
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(CellRect(current_.x(), current_.y()).adjusted(0, 0, -1, -1));
    }
}

void TStringGrid::resizeEvent(QResizeEvent* event)
{
    TControl<QAbstractScrollArea>::resizeEvent(event);
    UpdateScrollBars();
}

void TStringGrid::changeEvent(QEvent* event)
{
    TControl<QAbstractScrollArea>::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange
        || event->type() == QEvent::StyleChange) {
        ForgetCellImages();
        viewport()->update();
    }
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
    switch (event->key()) {
    case Qt::Key_Left: cell.rx() -= 1; break;
    case Qt::Key_Right: cell.rx() += 1; break;
    case Qt::Key_Up: cell.ry() -= 1; break;
    case Qt::Key_Down: cell.ry() += 1; break;
    case Qt::Key_PageUp: cell.ry() -= FullyVisibleRows(); break;
    case Qt::Key_PageDown: cell.ry() += FullyVisibleRows(); break;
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
    UpdateCells(QRect(current_, current_));
}

void TStringGrid::focusOutEvent(QFocusEvent* event)
{
    TControl<QAbstractScrollArea>::focusOutEvent(event);
    UpdateCells(QRect(current_, current_));
}

} // namespace vcl
