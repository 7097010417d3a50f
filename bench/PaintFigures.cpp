#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <QEvent>
#include <QPainter>
#include <QScrollBar>

#include "Report.h"
#include "ScrollAreaPeer.h"
#include "Timing.h"
#include "WindowFigures.h"
#include "WindowHarness.h"
#include "app/Main.h"
#include "map/MapLoad.h"
#include "map/MapReader.h"
#include "vcl/StringGrid.h"

namespace bench {
namespace {

// While armed, the widget's paint events are taken over, into the same paint device, by one fillRect
// of its whole area (the least any frame of that size costs) or, given an image, by one drawImage of
// it (the least a frame whose pixels are not all one colour costs: they must be read from somewhere).
class StandInPaint : public QObject {
public:
    explicit StandInPaint(QWidget* widget, QImage image = QImage())
        : QObject(widget), widget_(widget), image_(std::move(image))
    {
        widget->installEventFilter(this);
    }
    void Arm(bool armed) { armed_ = armed; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (!armed_ || event->type() != QEvent::Paint)
            return false;
        QPainter painter(widget_);
        if (image_.isNull())
            painter.fillRect(widget_->rect(), Qt::darkGray);
        else
            painter.drawImage(0, 0, image_);
        return true;
    }

private:
    QWidget* widget_;
    QImage image_;
    bool armed_ = false;
};

double RepaintToPainted(QWidget* widget)
{
    return TimeToPainted(widget, [widget] { widget->update(); });
}

struct Frames {
    double grid = 0;
    double fill = 0;
    double image = 0;
};

// A full repaint of the grid area, one solid fill of it and one copy of an image of its frame, in
// turn, 40 of each; the first paint at a new size, which also draws the cell images, is dropped.
Frames FullFrames()
{
    QWidget* viewport = Form1->SGMapa->viewport();
    StandInPaint fill(viewport);
    StandInPaint copy(viewport, viewport->grab().toImage().convertToFormat(QImage::Format_RGB32));
    std::vector<double> times[3];
    for (int i = 0; i < 41; ++i) {
        const double g = RepaintToPainted(viewport);
        fill.Arm(true);
        const double f = RepaintToPainted(viewport);
        fill.Arm(false);
        copy.Arm(true);
        const double c = RepaintToPainted(viewport);
        copy.Arm(false);
        if (i > 0) {
            times[0].push_back(g);
            times[1].push_back(f);
            times[2].push_back(c);
        }
    }
    return {Median(times[0]), Median(times[1]), Median(times[2])};
}

// Steps of `area`'s horizontal or vertical bar to its painted viewport, back and forth, 20 of them
// after one that is dropped, added to `times`.
void ScrollByOne(QAbstractScrollArea& area, Qt::Orientation orientation, std::vector<double>& times)
{
    QScrollBar* bar = orientation == Qt::Horizontal ? area.horizontalScrollBar() : area.verticalScrollBar();
    QWidget* viewport = area.viewport();
    for (int i = 0; i < 21; ++i) {
        const auto action = i % 2 ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd;
        const double seconds = TimeToPainted(viewport, [&] { bar->triggerAction(action); });
        if (i > 0)
            times.push_back(seconds);
    }
}

std::string AreaName(const char* what, int size)
{
    const QWidget* viewport = Form1->SGMapa->viewport();
    char text[128];
    std::snprintf(text, sizeof text, "window: %s (%d x %d px) at cell size %d", what, viewport->width(),
                  viewport->height(), size);
    return text;
}

// The largest map loaded, far into it so that each scroll bar can step both ways, at `size` pixels.
void PrepareGrid(const MapFiles& maps, int size)
{
    LoadIntoForm(maps.Largest());
    Form1->SGMapa->horizontalScrollBar()->setValue(1000);
    Form1->SGMapa->verticalScrollBar()->setValue(100);
    SetCellSize(size);
}

const int Sizes[2] = {13, 20};

// Shows `alone` like the window's grid, in a window of its own, with the same map, cell size, viewport
// size and first cell in view, right of the main window where the first table peer stands (that peer
// only paints in the figures before the scroll's).
void ShowAlone(vcl::TStringGrid& alone, const MapFiles& maps)
{
    const vcl::TStringGrid& grid = *Form1->SGMapa;
    if (!map::LoadMapIntoGrid(map::ReadMapFile(maps.Largest()), alone.Grid()))
        throw std::runtime_error("the largest map fails the shape check");
    alone.SetDefaultColWidth(grid.DefaultColWidth());
    alone.SetDefaultRowHeight(grid.DefaultRowHeight());
    alone.move(grid.window()->frameGeometry().right() + 20, 0);
    alone.resize(grid.size());
    ShowAndWait(alone);
    alone.horizontalScrollBar()->setValue(grid.LeftCol());
    alone.verticalScrollBar()->setValue(grid.TopRow());
    Settle();
    FinishFrame();
    if (alone.viewport()->size() != grid.viewport()->size())
        throw std::runtime_error("the grid alone does not have the window's viewport size");
}

// A frame of pixels that are not all one colour must read them from somewhere: one copy of an image of
// the frame is the least such a frame costs, and the target stands against it. The solid fill, which
// writes one value from a register, stands beside it, with the copy's own ratio to it.
void ReportFull(const std::string& what, const Frames& frames)
{
    ReportAtMost(what, Seconds(frames.grid), "one copy of an image of the same area", Seconds(frames.image), 1.3);
    ReportBeside(what, Seconds(frames.grid), "one solid fill of the same area", Seconds(frames.fill), true);
    ReportBeside("window: one copy of an image of the grid area", Seconds(frames.image),
                 "one solid fill of the same area", Seconds(frames.fill), true);
}

} // namespace

void PaintFigures(const MapFiles& maps, Peers& peers)
{
    if (peers.table.rowCount() == 0)
        LoadTheUsualWay(peers.table, maps.Largest());
    peers.model.Load(maps.Largest());
    Frames at[2];
    for (int k = 0; k < 2; ++k) {
        PrepareGrid(maps, Sizes[k]);
        at[k] = FullFrames();
    }

    // The peers at 13, painted the same way.
    SetCellSize(peers.table, 13);
    SetCellSize(peers.view, 13);
    std::vector<double> table;
    std::vector<double> view;
    for (int i = 0; i < 11; ++i) {
        const double t = RepaintToPainted(peers.table.viewport());
        const double v = RepaintToPainted(peers.view.viewport());
        if (i > 0) {
            table.push_back(t);
            view.push_back(v);
        }
    }
    PrepareGrid(maps, 13);
    const std::string paint13 = AreaName("full repaint of the grid area", 13);
    ReportFull(paint13, at[0]);
    ReportAtLeast(paint13, Seconds(at[0].grid), "QTableWidget, same cells", Seconds(Median(table)), 3);
    ReportBeside(paint13, Seconds(at[0].grid), "QTableView over a model of the grid, same cells", Seconds(Median(view)),
                 false);
    PrepareGrid(maps, 20);
    ReportFull(AreaName("full repaint of the grid area", 20), at[1]);
}

void ScrollFigures(const MapFiles& maps)
{
    PrepareGrid(maps, 13);
    const double full = FullFrames().grid;
    ScrollAreaPeer peer;
    peer.ShowLike(*Form1->SGMapa);
    vcl::TStringGrid alone(nullptr);
    ShowAlone(alone, maps);
    // The grid, the peer and the grid alone in turn, so that all see the same state of the machine.
    std::vector<double> gridSteps[2];
    std::vector<double> peerSteps[2];
    std::vector<double> aloneSteps[2];
    for (int block = 0; block < 4; ++block) {
        for (int k = 0; k < 2; ++k) {
            const auto orientation = k == 0 ? Qt::Horizontal : Qt::Vertical;
            ScrollByOne(*Form1->SGMapa, orientation, gridSteps[k]);
            ScrollByOne(peer, orientation, peerSteps[k]);
            ScrollByOne(alone, orientation, aloneSteps[k]);
        }
    }
    std::vector<double> bars[2];
    for (int i = 0; i < 41; ++i) {
        QScrollBar* both[2] = {Form1->SGMapa->horizontalScrollBar(), Form1->SGMapa->verticalScrollBar()};
        for (int k = 0; k < 2; ++k) {
            const double seconds = RepaintToPainted(both[k]);
            if (i > 0)
                bars[k].push_back(seconds);
        }
    }
    ReportBeside("window: repaint of the horizontal scroll bar alone", Seconds(Median(bars[0])),
                 "full repaint at cell size 13", Seconds(full), true);
    ReportBeside("window: repaint of the vertical scroll bar alone", Seconds(Median(bars[1])),
                 "full repaint at cell size 13", Seconds(full), true);
    const char* what[2] = {"window: scroll by one column, to painted, at cell size 13",
                           "window: scroll by one row, to painted, at cell size 13"};
    for (int k = 0; k < 2; ++k) {
        ReportAtMost(what[k], Seconds(Median(gridSteps[k])),
                     "bare scroll area, viewport()->scroll() of the same viewport", Seconds(Median(peerSteps[k])), 1.2);
        ReportBeside(what[k], Seconds(Median(gridSteps[k])), "full repaint at cell size 13", Seconds(full), true);
        ReportBeside(k == 0 ? "window: the grid alone in a window of its own, scroll by one column"
                            : "window: the grid alone in a window of its own, scroll by one row",
                     Seconds(Median(aloneSteps[k])), "bare scroll area, viewport()->scroll() of the same viewport",
                     Seconds(Median(peerSteps[k])), true);
    }
}

void CellSizeFigures(const MapFiles& maps)
{
    double full[2];
    for (int k = 0; k < 2; ++k) {
        PrepareGrid(maps, Sizes[k]);
        full[k] = FullFrames().grid;
    }
    // From one size to the other and back, click to painted; the grid is at 20 now. Every other pair
    // of clicks has the grid's paint taken over by one solid fill: what the same click costs in the same
    // window, its bars and its button, when the grid's own paint costs next to nothing.
    QWidget* viewport = Form1->SGMapa->viewport();
    StandInPaint fill(viewport);
    std::vector<double> to[2];
    std::vector<double> toWithFill[2];
    for (int i = 0; i < 80; ++i) {
        const int k = i % 2;
        const bool standIn = (i / 2) % 2 == 1;
        Form1->SERozmer->SetValue(Sizes[k]);
        Settle();
        FinishFrame();
        fill.Arm(standIn);
        const double seconds = ClickToPainted(Form1->BtnZmenit, viewport);
        fill.Arm(false);
        (standIn ? toWithFill : to)[k].push_back(seconds);
        if (Form1->SGMapa->DefaultColWidth() != Sizes[k])
            throw std::runtime_error("the click on Změnit did not change the cell size");
    }
    for (int k = 0; k < 2; ++k) {
        char what[96];
        std::snprintf(what, sizeof what, "window: Změnit to cell size %d, click to painted", Sizes[k]);
        char reference[64];
        std::snprintf(reference, sizeof reference, "full repaint at cell size %d", Sizes[k]);
        ReportAtMost(what, Seconds(Median(to[k])), "the same click, the grid area painted by one solid fill",
                     Seconds(Median(toWithFill[k])), 1.5);
        ReportBeside(what, Seconds(Median(to[k])), reference, Seconds(full[k]), true);
        ReportBeside("window: Změnit, the grid area painted by one solid fill", Seconds(Median(toWithFill[k])),
                     reference, Seconds(full[k]), true);
    }
}

} // namespace bench
