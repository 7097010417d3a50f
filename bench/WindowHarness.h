#pragma once
// What every window figure stands on: the window as the program makes it, clicks that go through Qt's
// event delivery, and a clear end to "painted": the paint event handled, its backing store flushed to
// the platform and, on an X server, the server done with what the flush sent it.
#include <functional>
#include <string>

#include <QObject>
#include <QWidget>

class QEvent;

namespace bench {

// Chooses the offscreen platform with a screen large enough for the window, unless QT_QPA_PLATFORM
// names a platform already. Call before the application is made.
void ChooseDefaultPlatform();

// Throws unless the window has the size it was designed with: on a smaller screen it shrinks itself
// and would be measured at another size.
void CheckWindowSize(const QWidget& window);

// Handles everything the last action posted, the repaint it asked for included.
void Settle();

// Shows the window and waits until the platform exposed it and its first frame was handled.
void ShowAndWait(QWidget& window);

// On an X server: one round trip, which returns once the server has carried out every request sent
// before it, the image of the last flush included. Nothing on platforms that draw in memory.
void FinishFrame();

// Counts the paint events a widget receives: a figure that includes a repaint checks it happened.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* watched);
    int Count() const { return count_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int count_ = 0;
};

// Runs `action`, then handles events until `painted` received a paint event and nothing is left
// posted, then finishes the frame. Returns the seconds from the start of `action` to that end. Throws
// when no paint came within five seconds.
double TimeToPainted(QWidget* painted, const std::function<void()>& action);

// A left click on `button` (press and release through Qt's event delivery, as the mouse gives them),
// timed to the painted frame of `painted`.
double ClickToPainted(QWidget* button, QWidget* painted);

// Puts `path` into the map path box and loads it with the window's own handler, then settles.
void LoadIntoForm(const std::string& path);

// Sets the cell size box to `size` and clicks "Změnit" through its handler, then settles.
void SetCellSize(int size);

} // namespace bench
