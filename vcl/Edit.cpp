#include "vcl/Edit.h"

namespace vcl {

TEdit::TEdit(QWidget* parent) : TControl<QLineEdit>(parent)
{
    connect(this, &QLineEdit::textChanged, this, [this](const QString& now) {
        // Qt may report a text that did not change (an undo to the same text, a replacement by itself).
        if (now == notifiedText_)
            return;
        notifiedText_ = now;
        Dispatch(OnChange, this);
    });
    connect(this, &QLineEdit::returnPressed, this, [this] { Dispatch(OnReturn, this); });
}

void TEdit::SetText(const QString& value)
{
    if (value == text())
        return;
    setText(value);
    // The field shows the beginning of a text set from code, as it would after opening a window.
    setCursorPosition(0);
}

} // namespace vcl
