/*
 * Measures what whole processes cost: each figure comes from another program lying in this
 * executable's own directory, not from code run in this process. Memory is taken for three ways of
 * showing the largest map, start-up time for two programs run in turn, and the results go out as
 * report rows. Paths are built from the application directory, so a QCoreApplication must exist
 * before any figure is asked for.
 */
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QGuiApplication>

#include "ChildProbes.h"
#include "Report.h"
#include "Timing.h"
#include "WindowFigures.h"

namespace bench {
namespace {

std::string Beside(const char* program)
{
    return QCoreApplication::applicationDirPath().toStdString() + "/" + program;
}

} // namespace

bool OnXServer()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

void MemoryFigures(const MapFiles& maps)
{
    const std::string probe = Beside("bench_window_memory");
    const MemoryUse form = MemoryAddedInChild(probe, "form", maps.Largest());
    const MemoryUse table = MemoryAddedInChild(probe, "table", maps.Largest());
    const MemoryUse view = MemoryAddedInChild(probe, "view", maps.Largest());
    ReportLimit("window: resident memory added by loading the map", Bytes(form.resident), Bytes(10.0 * 1024 * 1024));
    // The ratio is table over form: a form that adds 4 MB passes only if the table adds at least
    // 80 MB.
    ReportAtLeast("window: resident memory added by loading the map", Bytes(form.resident), "QTableWidget",
                  Bytes(table.resident), 20);
    ReportAtLeast("window: heap added by loading the map", Bytes(form.heap), "QTableWidget", Bytes(table.heap), 20);
    ReportBeside("window: resident memory added by loading the map", Bytes(form.resident),
                 "QTableView over a model of the grid", Bytes(view.resident), false);
    ReportBeside("window: heap added by loading the map", Bytes(form.heap), "QTableView over a model of the grid",
                 Bytes(view.heap), false);
}

void StartupFigures()
{
    const std::string program = Beside("trasobot_firstpaint");
    const std::string bare = Beside("bare_window_firstpaint");
    std::vector<double> ours;
    std::vector<double> label;
    for (int i = 0; i < 23; ++i) {
        const double o = TimeToFirstPaint(program);
        const double l = TimeToFirstPaint(bare, "--label");
        // Rounds 0 and 1 are run but dropped, which leaves 21 samples of each program. Both run in
        // every round, so a slow spell of the machine falls on both medians.
        if (i >= 2) { // the first runs warm the page cache
            ours.push_back(o);
            label.push_back(l);
        }
    }
    ReportAtMost("program start to first painted window", Seconds(Median(ours)), "bare Qt window showing one label",
                 Seconds(Median(label)), 1.2);
}

} // namespace bench
