#pragma once
#include <QColor>

namespace vcl {

// The desktop's own colours, by the roles designs name them by.
enum class TSystemColor {
    BtnFace,  // the face of buttons and dialogs
    Light3D,  // the lighter of the two edge shades of a raised control
    GrayText, // text that cannot be used just now
};

QColor ColorOf(TSystemColor color);

// The contrast of two colours as the accessibility guidelines measure it: from 1 (the same) to 21 (black
// on white), by their relative luminance.
double ContrastRatio(const QColor& a, const QColor& b);

// `text`, darkened (or, on a dark `background`, lightened) just enough to reach `ratio` against it.
QColor ReadableOn(const QColor& text, const QColor& background, double ratio);

} // namespace vcl
