#include "vcl/Colors.h"

#include <QGuiApplication>
#include <QPalette>

namespace vcl {

QColor ColorOf(TSystemColor color)
{
    const QPalette colors = QGuiApplication::palette();
    switch (color) {
    case TSystemColor::BtnFace:
        return colors.color(QPalette::Button);
    case TSystemColor::Light3D: {
        // Qt's midlight is a shade darker than the light edge designs mean; take the middle.
        const QColor face = colors.color(QPalette::Button);
        const QColor midlight = colors.color(QPalette::Midlight);
        return QColor((face.red() + midlight.red()) / 2, (face.green() + midlight.green()) / 2,
                      (face.blue() + midlight.blue()) / 2);
    }
    case TSystemColor::GrayText:
        return colors.color(QPalette::Shadow);
    }
    return colors.color(QPalette::Window);
}

} // namespace vcl
