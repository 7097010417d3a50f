#include "vcl/Colors.h"

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QPalette>

namespace vcl {
namespace {

double Linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double RelativeLuminance(const QColor& color)
{
    return 0.2126 * Linear(color.redF()) + 0.7152 * Linear(color.greenF()) + 0.0722 * Linear(color.blueF());
}

QColor Mixed(const QColor& from, const QColor& to, double share)
{
    auto channel = [share](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * share)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

} // namespace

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

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& text, const QColor& background, double ratio)
{
    // Towards black or white, whichever lies further from the background; in small steps, so that the
    // colour stays as near its own shade as the ratio allows.
    const QColor extreme = RelativeLuminance(background) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
    constexpr int Steps = 100;
    for (int step = 0; step < Steps; ++step) {
        const QColor candidate = Mixed(text, extreme, static_cast<double>(step) / Steps);
        if (ContrastRatio(candidate, background) >= ratio)
            return candidate;
    }
    return extreme;
}

} // namespace vcl
