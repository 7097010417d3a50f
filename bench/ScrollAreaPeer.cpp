/*
 * A bare scroll area that copies a grid's geometry and scroll bars, so that scrolling it can be
 * compared with scrolling the grid. It paints nothing but a flat fill.
 */
#include "ScrollAreaPeer.h"

#include <stdexcept>

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include "WindowHarness.h"
#include "vcl/FlatScrollBarStyle.h"
#include "vcl/StringGrid.h"

namespace bench {

ScrollAreaPeer::ScrollAreaPeer()
{
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    vcl::UseFlatScrollBars(*this);
}

void ScrollAreaPeer::ShowLike(const vcl::TStringGrid& grid)
{
    // Taken from neighbouring cells' edges, so any gap between cells is included. Set before the
    // bars, whose value changes call scrollContentsBy.
    pitchX_ = grid.CellRect(1, 0).left() - grid.CellRect(0, 0).left();
    pitchY_ = grid.CellRect(0, 1).top() - grid.CellRect(0, 0).top();
    const QScrollBar* bars[2] = {grid.horizontalScrollBar(), grid.verticalScrollBar()};
    QScrollBar* own[2] = {horizontalScrollBar(), verticalScrollBar()};
    for (int k = 0; k < 2; ++k) {
        // The range comes before the value because setValue clamps to it.
        own[k]->setRange(bars[k]->minimum(), bars[k]->maximum());
        own[k]->setPageStep(bars[k]->pageStep());
        own[k]->setSingleStep(bars[k]->singleStep());
        own[k]->setValue(bars[k]->value());
    }
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    move(0, grid.window()->frameGeometry().bottom() + 20);
    resize(grid.size());
    if (!isVisible())
        ShowAndWait(*this);
    // Corrects the outer size by whatever the two viewports still differ.
    resize(size() + (grid.viewport()->size() - viewport()->size()));
    Settle();
    FinishFrame();
    if (viewport()->size() != grid.viewport()->size())
        throw std::runtime_error("the bare scroll area's viewport is not the grid's size");
}

void ScrollAreaPeer::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), Qt::darkGray);
}

void ScrollAreaPeer::scrollContentsBy(int dx, int dy)
{
    // Bars count cells, not pixels: going from 3 to 5 gives dx = -2, which at a pitch of 65 moves
    // the picture 130 pixels left.
    viewport()->scroll(dx * pitchX_, dy * pitchY_);
}

} // namespace bench
