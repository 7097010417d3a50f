/*
 * Times loading the largest map into the main window, first through the button's handler alone,
 * then from a real click to the painted grid, and sets the results against a plain read of the
 * file and two Qt table peers. Form1 must already exist. A load that fails in the form throws
 * before any figure is reported.
 */
#include <stdexcept>
#include <vector>

#include "Reference.h"
#include "Report.h"
#include "Timing.h"
#include "WindowFigures.h"
#include "WindowHarness.h"
#include "app/Main.h"

namespace bench {

void LoadFigures(const MapFiles& maps, Peers& peers)
{
    QWidget* grid = Form1->SGMapa->viewport();
    std::vector<double> handlers;
    std::vector<double> clicks;
    std::vector<double> references;
    // The small map has 5 columns, so a load that did nothing leaves the count short of 4096 and
    // this false.
    const auto shown = [] {
        return Form1->SGMapa->Grid().ColCount() == LargestCols && Form1->BtnNajitTrasu->Enabled();
    };
    for (int i = 0; i < 31; ++i) {
        // Every load is a real change of map, as when the user picks another file.
        LoadIntoForm(maps.Small());
        references.push_back(TimeOf([&] { ReadWholeCountingLineEnds(maps.Largest()); }));
        Form1->EdtMapa->SetText(QString::fromStdString(maps.Largest()));
        handlers.push_back(TimeOf([] { Form1->BtnNacistClick(Form1->BtnNacist); }));
        Settle();
        if (!shown())
            throw std::runtime_error("the load handler did not load the map");

        // Back to the small map, with its events and frame finished, so that the click's time
        // holds no work left over from the handler's run.
        LoadIntoForm(maps.Small());
        Form1->EdtMapa->SetText(QString::fromStdString(maps.Largest()));
        Settle();
        FinishFrame();
        clicks.push_back(ClickToPainted(Form1->BtnNacist, grid));
        if (!shown())
            throw std::runtime_error("the click on Načíst did not show the map");
    }
    ReportAtMost("window: load handler (read, check, fill the grid; paint not included)", Seconds(Median(handlers)),
                 "read whole, count line ends", Seconds(Median(references)), 4);

    std::vector<double> table;
    std::vector<double> view;
    // Emptying the table stays outside the timed part. The last pass leaves it filled, and
    // PaintFigures then skips its own load.
    for (int i = 0; i < 3; ++i) {
        peers.table.setRowCount(0);
        Settle();
        FinishFrame();
        table.push_back(TimeToPainted(peers.table.viewport(), [&] { LoadTheUsualWay(peers.table, maps.Largest()); }));
    }
    for (int i = 0; i < 31; ++i) {
        peers.model.Clear();
        Settle();
        FinishFrame();
        view.push_back(TimeToPainted(peers.view.viewport(), [&] { peers.model.Load(maps.Largest()); }));
    }
    const double load = Median(clicks);
    ReportAtLeast("window: whole load, click on Načíst to painted grid", Seconds(load),
                  "QTableWidget, one item a cell, load to painted", Seconds(Median(table)), 50);
    ReportBeside("window: whole load, click on Načíst to painted grid", Seconds(load),
                 "QTableView over a model of the grid, load to painted", Seconds(Median(view)), false);
}

} // namespace bench
