#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <QEvent>
#include <QPainter>
#include <QScrollBar>

#include "Report.h"
#include "Timing.h"
#include "WindowFigures.h"
#include "WindowHarness.h"
#include "app/Main.h"

namespace bench {
namespace {

// While armed, the widget's paint events are taken over by one fillRect of its whole area into the
// same paint device: the least any frame of that size costs.
class SolidFill : public QObject {
public:
    explicit SolidFill(QWidget* widget) : QObject(widget), widget_(widget) { widget->installEventFilter(this); }
    void Arm(bool armed) { armed_ = armed; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (!armed_ || event->type() != QEvent::Paint)
            return false;
        QPainter painter(widget_);
        painter.fillRect(widget_->rect(), Qt::darkGray);
        return true;
    }

private:
    QWidget* widget_;
    bool armed_ = false;
};

double RepaintToPainted(QWidget* widget)
{
    return TimeToPainted(widget, [widget] { widget->update(); });
}

struct Frames {
    double grid = 0;
    double fill = 0;
};

// A full repaint of the grid area and one solid fill of it, alternately, 40 of each; the first paint at
// a new size, which also draws the cell images, is dropped.
Frames FullFrames()
{
    QWidget* viewport = Form1->SGMapa->viewport();
    SolidFill fill(viewport);
    std::vector<double> grid;
    std::vector<double> solid;
    for (int i = 0; i < 41; ++i) {
        const double g = RepaintToPainted(viewport);
        fill.Arm(true);
        const double f = RepaintToPainted(viewport);
        fill.Arm(false);
        if (i > 0) {
            grid.push_back(g);
            solid.push_back(f);
        }
    }
    return {Median(grid), Median(solid)};
}

// One step of `bar` to painted, back and forth.
double ScrollByOne(QScrollBar* bar)
{
    QWidget* viewport = Form1->SGMapa->viewport();
    std::vector<double> times;
    for (int i = 0; i < 81; ++i) {
        const auto action = i % 2 ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd;
        const double seconds = TimeToPainted(viewport, [&] { bar->triggerAction(action); });
        if (i > 0)
            times.push_back(seconds);
    }
    return Median(times);
}

std::string AreaName(const char* what, int size)
{
    const QWidget* viewport = Form1->SGMapa->viewport();
    char text[128];
    std::snprintf(text, sizeof text, "window: %s (%d x %d px) at cell size %d", what, viewport->width(),
                  viewport->height(), size);
    return text;
}

} // namespace

void PaintFigures(const MapFiles& maps, Peers& peers)
{
    LoadIntoForm(maps.Largest());
    if (peers.table.rowCount() == 0)
        LoadTheUsualWay(peers.table, maps.Largest());
    peers.model.Load(maps.Largest());
    // Far into the map, so that each scroll bar can step both ways.
    Form1->SGMapa->horizontalScrollBar()->setValue(1000);
    Form1->SGMapa->verticalScrollBar()->setValue(100);

    Frames at[2];
    const int sizes[2] = {13, 20};
    for (int k = 0; k < 2; ++k) {
        SetCellSize(sizes[k]);
        at[k] = FullFrames();
    }
    const double full13 = at[0].grid;
    SetCellSize(13);

    // The peers at the same size, painted the same way.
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
    const std::string paint13 = AreaName("full repaint of the grid area", 13);
    ReportAtMost(paint13, Seconds(full13), "one solid fill of the same area", Seconds(at[0].fill), 2);
    ReportAtLeast(paint13, Seconds(full13), "QTableWidget, same cells", Seconds(Median(table)), 3);
    ReportBeside(paint13, Seconds(full13), "QTableView over a model of the grid, same cells", Seconds(Median(view)),
                 false);
    ReportAtMost(AreaName("full repaint of the grid area", 20), Seconds(at[1].grid), "one solid fill of the same area",
                 Seconds(at[1].fill), 2);

    const double column = ScrollByOne(Form1->SGMapa->horizontalScrollBar());
    const double row = ScrollByOne(Form1->SGMapa->verticalScrollBar());
    ReportAtMost("window: scroll by one column, to painted, at cell size 13", Seconds(column),
                 "full repaint at cell size 13", Seconds(full13), 0.5);
    ReportAtMost("window: scroll by one row, to painted, at cell size 13", Seconds(row), "full repaint at cell size 13",
                 Seconds(full13), 0.5);

    // "Změnit" from one size to the other and back, click to painted.
    std::vector<double> to[2];
    for (int i = 0; i < 40; ++i) {
        const int k = i % 2 ? 0 : 1;
        Form1->SERozmer->SetValue(sizes[k]);
        Settle();
        FinishFrame();
        to[k].push_back(ClickToPainted(Form1->BtnZmenit, Form1->SGMapa->viewport()));
        if (Form1->SGMapa->DefaultColWidth() != sizes[k])
            throw std::runtime_error("the click on Změnit did not change the cell size");
    }
    for (int k = 0; k < 2; ++k) {
        char what[96];
        std::snprintf(what, sizeof what, "window: Změnit to cell size %d, click to painted", sizes[k]);
        char reference[64];
        std::snprintf(reference, sizeof reference, "full repaint at cell size %d", sizes[k]);
        ReportAtMost(what, Seconds(Median(to[k])), reference, Seconds(at[k].grid), 1.5);
    }
}

} // namespace bench
