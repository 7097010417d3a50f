#include "vcl/Button.h"

#include <chrono>

#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace vcl {
namespace {

constexpr std::chrono::milliseconds PressedLook(100);

bool IsPlainEnter(const QKeyEvent& event)
{
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) &&
           (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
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
        // Shown pressed for a moment afterwards, as the click can no longer be seen coming. Not until the
        // key comes up: a dialog that the click opened may have taken that.
        if (alive && isEnabled()) {
            setDown(true);
            QTimer::singleShot(PressedLook, this, [this] { setDown(false); });
        }
        return;
    }
    TControl<QPushButton>::keyPressEvent(event);
}

} // namespace vcl
