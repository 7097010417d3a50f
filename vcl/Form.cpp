#include "vcl/Form.h"

#include <QPalette>

namespace vcl {

TForm::TForm(QWidget* parent) : QWidget(parent, Qt::Window) {}

void TForm::SetColor(const QColor& color)
{
    QPalette colors = palette();
    colors.setColor(QPalette::Window, color);
    setPalette(colors);
    setAutoFillBackground(true);
}

} // namespace vcl
