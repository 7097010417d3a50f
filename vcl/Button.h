#pragma once
#include <QPushButton>
#include <QString>

#include "vcl/Controls.h"

namespace vcl {

class TButton : public TControl<QPushButton> {
public:
    explicit TButton(QWidget* parent);

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }

    // What a click does, now: raises OnClick unless the button is disabled.
    void Click() { click(); }

    // Raised by a click, and by Space or Enter while the button has the focus.
    TNotifyEvent OnClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace vcl
