#pragma once
#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include "vcl/Controls.h"

namespace vcl {

// Where a window whose outer bounds are `outer` goes on a screen whose free area is `available`: as it is
// where it fits, otherwise moved into the area, and no larger than it.
QRect FittedInto(const QRect& outer, const QRect& available);

// A top-level window laid out in pixels.
class TForm : public QWidget, public TObject {
public:
    explicit TForm(QWidget* parent = nullptr);

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }

    // The window's top left on the screen (frame included, where the desktop draws one) and the size of
    // the area inside the frame that its controls are laid out in. Where the window would not fit into
    // the screen it opens on (panels left out), it is moved and, if need be, shrunk into it when shown,
    // frame and caption bar included.
    void SetPosition(int left, int top);
    void SetClientSize(int width, int height);

    // The control that gives up room when the window has to shrink to fit its screen: it keeps its top
    // left and loses what the window loses. The controls right of it move left by what it loses in
    // width, so that they keep their places relative to each other and to its right edge.
    void SetShrinkingControl(QWidget* control) { shrinking_ = control; }

    void SetColor(const QColor& color);
    // The font of every control without one of its own.
    void SetFont(const QFont& font) { setFont(font); }

    void setVisible(bool visible) override;

protected:
    bool event(QEvent* event) override;

private:
    void FitIntoScreen(const QMargins& frame);
    void GiveUpRoom(const QSize& lost);

    QPoint designPosition_;
    QSize designClientSize_;
    QSize shrinkingDesignSize_;
    QPointer<QWidget> shrinking_;
    bool fitted_ = false;
    // Whether the window manager's own frame has been measured against the screen.
    bool frameChecked_ = false;
};

} // namespace vcl
