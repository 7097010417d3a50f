#include "vcl/Form.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPalette>

namespace vcl {
namespace {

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

void TForm::SetColor(const QColor& color)
{
    QPalette colors = palette();
    colors.setColor(QPalette::Window, color);
    setPalette(colors);
    setAutoFillBackground(true);
}

} // namespace vcl
