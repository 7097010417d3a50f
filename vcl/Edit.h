#pragma once
#include <QLineEdit>
#include <QString>

#include "vcl/Controls.h"

namespace vcl {

// A one-line text field.
class TEdit : public TControl<QLineEdit> {
public:
    explicit TEdit(QWidget* parent);

    QString Text() const { return text(); }
    // Raises OnChange before it returns, and only when `value` differs from the current text.
    void SetText(const QString& value);

    // Raised at every real change of the text, typed or set from code.
    TNotifyEvent OnChange;
    // Raised when the user presses Enter in the field.
    TNotifyEvent OnReturn;

private:
    QString notifiedText_;
};

} // namespace vcl
