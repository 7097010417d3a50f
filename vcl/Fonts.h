#pragma once
#include <QFont>
#include <QString>

namespace vcl {

// A font by its design name and height. A negative height is the character height in pixels, a positive
// one the cell height (character plus internal leading). Faces this system lacks fall back to a face of
// the same kind: "MS Sans Serif" to a sans-serif, "Lucida Console" to a monospace one.
QFont FontOf(const QString& family, int height);

} // namespace vcl
