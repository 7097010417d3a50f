#include "vcl/Label.h"

#include <QEvent>

namespace vcl {

TLabel::TLabel(QWidget* parent) : TControl<QLabel>(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TLabel::SetCaption(const QString& caption)
{
    setText(caption);
    resize(sizeHint());
}

void TLabel::changeEvent(QEvent* event)
{
    TControl<QLabel>::changeEvent(event);
    // A new font changes the text's extent.
    if (event->type() == QEvent::FontChange)
        resize(sizeHint());
}

} // namespace vcl
