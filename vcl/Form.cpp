#include "vcl/Form.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMargins>
#include <QPalette>
#include <QRect>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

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

void TForm::showEvent(QShowEvent* event)
{
    // Before the window appears, and once: after that, only the user moves or resizes it.
    if (!fitted_ && !event->spontaneous()) {
        fitted_ = true;
        FitIntoScreen();
    }
    QWidget::showEvent(event);
}

void TForm::FitIntoScreen()
{
    const QScreen* screen = this->screen();
    if (!screen || designClientSize_.isEmpty())
        return;
    QMargins frame = DesignFrame;
    if (const QWindow* window = windowHandle(); window && !window->frameMargins().isNull())
        frame = window->frameMargins();
    // The design's place counts from the top left of the screen the window opens on.
    const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QRect outer(designPosition_ + screen->geometry().topLeft(), designClientSize_ + frameSize);
    const QRect fitted = FittedInto(outer, screen->availableGeometry());
    const QSize client = fitted.size() - frameSize;
    if (shrinking_) {
        if (shrinkingDesignSize_.isEmpty())
            shrinkingDesignSize_ = shrinking_->size();
        const QSize lost = designClientSize_ - client;
        shrinking_->resize((shrinkingDesignSize_ - lost).expandedTo(QSize(0, 0)));
    }
    move(fitted.topLeft());
    resize(client);
}

} // namespace vcl
