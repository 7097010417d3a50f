#include "vcl/Button.h"

#include <QKeyEvent>
#include <QPointer>

namespace vcl {
namespace {

bool IsPlainEnter(const QKeyEvent& event)
{
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter)
        && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

TButton::TButton(QWidget* parent) : TControl<QPushButton>(parent)
{
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { Dispatch(OnClick, this); });
}

void TButton::keyPressEvent(QKeyEvent* event)
{
    // A focused button answers Enter as it does on the desktops our users come from: one click for every
    // press, held keys repeating, and at once, so that it runs before whatever the user does next (Qt's
    // animated click would run later and fold quick presses into one).
    if (IsPlainEnter(*event)) {
        event->accept();
        const QPointer<TButton> alive(this);
        click();
        // Shown pressed until the key comes up, unless the click took the focus elsewhere.
        if (alive && isEnabled() && hasFocus())
            setDown(true);
        return;
    }
    TControl<QPushButton>::keyPressEvent(event);
}

void TButton::keyReleaseEvent(QKeyEvent* event)
{
    if (IsPlainEnter(*event)) {
        event->accept();
        if (!event->isAutoRepeat())
            setDown(false);
        return;
    }
    TControl<QPushButton>::keyReleaseEvent(event);
}

} // namespace vcl
