#pragma once
// Scroll bars drawn with flat fills: the application style's gradients cost more than a whole repaint of
// the grid, and a bar is drawn anew on every scroll step and every change of the cell size.
#include <QProxyStyle>

class QAbstractScrollArea;
class QStyleOptionSlider;

namespace vcl {

// Sizes, parts and their places stay the base style's, so a window's layout and what a click on a bar
// does are unchanged; only the bars' drawing is the proxy's own.
class FlatScrollBarStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;

private:
    void DrawArrowButton(QPainter* painter, const QStyleOptionSlider& bar, SubControl part, Qt::ArrowType arrow,
                         const QWidget* widget) const;
};

// Gives both scroll bars of `area` the flat style, over a fresh instance of the application's style (a
// proxy owns its base, and the application's own style is not the area's to own). The style lives as
// long as `area`.
void UseFlatScrollBars(QAbstractScrollArea& area);

} // namespace vcl
