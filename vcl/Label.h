#pragma once
#include <QLabel>
#include <QString>

#include "vcl/Controls.h"

namespace vcl {

// A caption that sizes itself to its text, keeping its left and top.
class TLabel : public TControl<QLabel> {
public:
    explicit TLabel(QWidget* parent);

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);

protected:
    void changeEvent(QEvent* event) override;
};

} // namespace vcl
