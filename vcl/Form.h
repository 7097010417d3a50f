#pragma once
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include "vcl/Controls.h"

namespace vcl {

// A top-level window laid out in pixels.
class TForm : public QWidget, public TObject {
public:
    explicit TForm(QWidget* parent = nullptr);

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }

    // The window's top left on the screen (frame included, where the desktop draws one) and the size of
    // the area inside the frame that its controls are laid out in.
    void SetPosition(int left, int top) { move(left, top); }
    void SetClientSize(int width, int height) { resize(width, height); }

    void SetColor(const QColor& color);
    // The font of every control without one of its own.
    void SetFont(const QFont& font) { setFont(font); }
};

} // namespace vcl
