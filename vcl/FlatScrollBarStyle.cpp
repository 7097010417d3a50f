/*
 * Paints a scroll bar from plain rectangles and two antialiased triangles, taking its colours from
 * the option's palette. UseFlatScrollBars puts one style object on both bars of an area. When Qt
 * draws a bar, drawComplexControl fills the groove, then asks subControlRect where the arrow
 * buttons and the slider lie and paints them there. Other complex controls go on to the base
 * style.
 */
#include "vcl/FlatScrollBarStyle.h"

#include <algorithm>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPainter>
#include <QPolygon>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>

namespace vcl {
namespace {

// Ignores whether the window is active, so a bar keeps its colours when its window loses the
// focus.
QPalette::ColorGroup GroupOf(const QStyleOption& option)
{
    return (option.state & QStyle::State_Enabled) ? QPalette::Active : QPalette::Disabled;
}

QColor OutlineOf(const QStyleOptionSlider& bar)
{
    return bar.palette.color(GroupOf(bar), QPalette::Window).darker(140);
}

void DrawFrame(QPainter* painter, const QRect& rect, const QColor& color)
{
    // QRect's bottom and right are its last pixels, so the four strips stay inside: a rect at y 0
    // with height 17 gets its lower strip in row 16.
    painter->fillRect(rect.x(), rect.y(), rect.width(), 1, color);
    painter->fillRect(rect.x(), rect.bottom(), rect.width(), 1, color);
    painter->fillRect(rect.x(), rect.y(), 1, rect.height(), color);
    painter->fillRect(rect.right(), rect.y(), 1, rect.height(), color);
}

// A button's face, darker while `part` is held down, in its frame.
void DrawButtonFace(QPainter* painter, const QStyleOptionSlider& bar, QStyle::SubControl part, const QRect& rect)
{
    // The sunken state belongs to the whole bar; activeSubControls tells which part it concerns.
    const bool pressed = (bar.activeSubControls & part) && (bar.state & QStyle::State_Sunken);
    const QColor button = bar.palette.color(GroupOf(bar), QPalette::Button);
    painter->fillRect(rect, pressed ? button.darker(115) : button);
    DrawFrame(painter, rect, OutlineOf(bar));
}

// A solid triangle, half the button across, pointing out of the bar.
QPolygon ArrowIn(const QRect& rect, Qt::ArrowType arrow)
{
    // A 16 by 16 button gives half = 4: the up arrow's base is 8 across, 2 below the centre, with
    // the tip 3 above it.
    const int half = std::max(2, std::min(rect.width(), rect.height()) / 4);
    const QPoint c = rect.center();
    QPolygon triangle;
    switch (arrow) {
    case Qt::UpArrow:
        triangle << QPoint(c.x() - half, c.y() + half / 2) << QPoint(c.x() + half, c.y() + half / 2)
                 << QPoint(c.x(), c.y() - half / 2 - 1);
        break;
    case Qt::DownArrow:
        triangle << QPoint(c.x() - half, c.y() - half / 2) << QPoint(c.x() + half, c.y() - half / 2)
                 << QPoint(c.x(), c.y() + half / 2 + 1);
        break;
    case Qt::LeftArrow:
        triangle << QPoint(c.x() + half / 2, c.y() - half) << QPoint(c.x() + half / 2, c.y() + half)
                 << QPoint(c.x() - half / 2 - 1, c.y());
        break;
    default:
        triangle << QPoint(c.x() - half / 2, c.y() - half) << QPoint(c.x() - half / 2, c.y() + half)
                 << QPoint(c.x() + half / 2 + 1, c.y());
        break;
    }
    return triangle;
}

} // namespace

void FlatScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                            QPainter* painter, const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QColor groove = bar->palette.color(GroupOf(*bar), QPalette::Window).darker(107);
    const bool horizontal = bar->orientation == Qt::Horizontal;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    // The groove covers the whole bar first and the frame comes last, so that the outline lies
    // over the parts' edges.
    painter->fillRect(bar->rect, groove);
    DrawArrowButton(painter, *bar, SC_ScrollBarSubLine, horizontal ? Qt::LeftArrow : Qt::UpArrow, widget);
    DrawArrowButton(painter, *bar, SC_ScrollBarAddLine, horizontal ? Qt::RightArrow : Qt::DownArrow, widget);
    const QRect slider = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
    // With nothing to scroll there is no slider, only groove and arrows.
    if (bar->maximum > bar->minimum && slider.isValid())
        DrawButtonFace(painter, *bar, SC_ScrollBarSlider, slider);
    DrawFrame(painter, bar->rect, OutlineOf(*bar));
    painter->restore();
}

void FlatScrollBarStyle::DrawArrowButton(QPainter* painter, const QStyleOptionSlider& bar, SubControl part,
                                         Qt::ArrowType arrow, const QWidget* widget) const
{
    const QRect rect = subControlRect(CC_ScrollBar, &bar, part, widget);
    if (!rect.isValid())
        return;
    DrawButtonFace(painter, bar, part, rect);
    painter->setPen(Qt::NoPen);
    painter->setBrush(bar.palette.color(GroupOf(bar), QPalette::ButtonText));
    // Smoothing is on for the triangle alone, then off again as the caller had set it.
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->drawPolygon(ArrowIn(rect, arrow));
    painter->setRenderHint(QPainter::Antialiasing, false);
}

void UseFlatScrollBars(QAbstractScrollArea& area)
{
    // The factory returns null for a name it does not know; the bars then keep the style they
    // have.
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    if (!base)
        return;
    auto* barStyle = new FlatScrollBarStyle(base);
    // QWidget::setStyle takes no ownership, so the area has to be the parent that deletes the
    // style.
    barStyle->setParent(&area);
    area.horizontalScrollBar()->setStyle(barStyle);
    area.verticalScrollBar()->setStyle(barStyle);
}

} // namespace vcl
