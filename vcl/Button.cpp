#include "vcl/Button.h"

#include <QKeyEvent>

namespace vcl {

TButton::TButton(QWidget* parent) : TControl<QPushButton>(parent)
{
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { Dispatch(OnClick, this); });
}

void TButton::keyPressEvent(QKeyEvent* event)
{
    // A focused button answers Enter as it does on the desktops our users come from.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        animateClick();
        return;
    }
    TControl<QPushButton>::keyPressEvent(event);
}

} // namespace vcl
