#pragma once
#include <QColor>

namespace vcl {

// The desktop's own colours, by the roles designs name them by.
enum class TSystemColor {
    BtnFace, // the face of buttons and dialogs
    Light3D,  // the lighter of the two edge shades of a raised control
    GrayText, // text that cannot be used just now
};

QColor ColorOf(TSystemColor color);

} // namespace vcl
