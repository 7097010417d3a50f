#pragma once
// The least a scrolling view of cells can do, as the peer of the grid's scroll: a QAbstractScrollArea
// whose viewport paints one solid colour and which scrolls by moving the pixels in view with
// viewport()->scroll(), painting only what came in. Its scroll bars have the grid's ranges and steps and
// are drawn the way the grid's are, so that the two differ only in what the viewport does.
#include <QAbstractScrollArea>

namespace vcl {
class TStringGrid;
}

namespace bench {

class ScrollAreaPeer : public QAbstractScrollArea {
public:
    ScrollAreaPeer();

    // Takes the grid's viewport size, cell pitch and scroll bars (ranges, steps and values), shows itself
    // below the grid's window (on an X server no window covers another) and waits until it is exposed.
    void ShowLike(const vcl::TStringGrid& grid);

protected:
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int pitchX_ = 1;
    int pitchY_ = 1;
};

} // namespace bench
