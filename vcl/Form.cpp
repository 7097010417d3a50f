#include "vcl/Form.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QMargins>
#include <QPalette>
#include <QRect>
#include <QScreen>
#include <QWindow>

#include "vcl/Label.h"

namespace vcl {
namespace {

// The frame that window designs are drawn with: 4 pixels each side and a caption bar of 19 above. It
// stands for the desktop's own until the window manager has drawn one.
const QMargins DesignFrame(4, 23, 4, 4);

// A form is a window to assistive technology (a frame on the desktop's accessibility bus), named by its
// caption; a plain Qt widget would be a mere client area.
QAccessibleInterface* AccessibleForm(const QString&, QObject* object)
{
    if (auto* form = dynamic_cast<TForm*>(object))
        return new QAccessibleWidget(form, QAccessible::Window);
    return nullptr;
}

} // namespace

TForm::TForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    static const bool installed = [] {
        QAccessible::installFactory(AccessibleForm);
        return true;
    }();
    Q_UNUSED(installed);
}

void TForm::SetPosition(int left, int top)
{
    // Taken when the window is shown: placed before its native window exists, some window managers
    // would count the frame twice.
    designPosition_ = QPoint(left, top);
}

void TForm::SetClientSize(int width, int height)
{
    designClientSize_ = QSize(width, height);
    resize(designClientSize_);
}

QRect FittedInto(const QRect& outer, const QRect& available)
{
    const QSize size = outer.size().boundedTo(available.size());
    const int left = std::clamp(outer.left(), available.left(), available.left() + available.width() - size.width());
    const int top = std::clamp(outer.top(), available.top(), available.top() + available.height() - size.height());
    return QRect(QPoint(left, top), size);
}

void TForm::SetColor(const QColor& color)
{
    QPalette colors = palette();
    colors.setColor(QPalette::Window, color);
    setPalette(colors);
    setAutoFillBackground(true);
}

void TForm::setVisible(bool visible)
{
    // Before the window is created, and once: after that, only the user moves or resizes it. Placed
    // before it exists, the place is the frame's, which is how the window manager is then asked to
    // put it; placed later, it would be the client area's, with the frame sticking out above.
    if (visible && !fitted_) {
        fitted_ = true;
        FitIntoScreen(DesignFrame);
    }
    QWidget::setVisible(visible);
}

bool TForm::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The window manager's frame is known once it has framed the window. Where that frame is larger than
    // the one assumed and no longer fits the free area, the window is fitted again with it, once.
    if (!frameChecked_ && fitted_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        const QWindow* window = windowHandle();
        if (window && !window->frameMargins().isNull()) {
            frameChecked_ = true;
            if (screen() && !screen()->availableGeometry().contains(frameGeometry()))
                FitIntoScreen(window->frameMargins());
        }
    }
    return handled;
}

void TForm::FitIntoScreen(const QMargins& frame)
{
    const QScreen* screen = this->screen();
    if (!screen || designClientSize_.isEmpty())
        return;
    // The design's place counts from the top left of the screen the window opens on.
    const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QRect outer(designPosition_ + screen->geometry().topLeft(), designClientSize_ + frameSize);
    const QRect fitted = FittedInto(outer, screen->availableGeometry());
    const QSize client = fitted.size() - frameSize;
    GiveUpRoom(designClientSize_ - client);
    resize(client);
    // Before the window exists, its place is taken as the frame's; once it exists, as the client area's.
    if (QWindow* window = windowHandle(); window && testAttribute(Qt::WA_WState_Created))
        window->setFramePosition(fitted.topLeft());
    else
        move(fitted.topLeft());
}

void TForm::GiveUpRoom(const QSize& lost)
{
    if (!shrinking_)
        return;
    if (shrinkingDesignSize_.isEmpty())
        shrinkingDesignSize_ = shrinking_->size();
    const QSize shrunk = (shrinkingDesignSize_ - lost).expandedTo(QSize(0, 0));
    // What the control gives up in width since the last fit, taken from the controls right of it.
    const int shift = shrunk.width() - shrinking_->width();
    shrinking_->resize(shrunk);
    if (shift == 0)
        return;
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control == shrinking_ || control->isWindow() || control->x() <= shrinking_->x())
            continue;
        if (auto* label = dynamic_cast<TLabel*>(control))
            label->ShiftHorizontally(shift);
        else
            control->move(control->x() + shift, control->y());
    }
}

} // namespace vcl
