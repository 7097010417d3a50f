// The window's figures on the largest map, each beside a reference measured in the same run: the
// physical limit, the same work on the smallest map, the ways a Qt window usually shows a table, or a
// bare window. On the platform QT_QPA_PLATFORM names (offscreen when unset); bench/run runs it both
// offscreen and on an X server.
//   bench_window [load|step|paint|scroll|cellsize|memory|startup...]   the figures named, all without a name
#include <cstdio>
#include <cstring>
#include <exception>

#include <QTableView>
#include <QTableWidget>

#include "MapFiles.h"
#include "Report.h"
#include "TablePeers.h"
#include "WindowFigures.h"
#include "WindowHarness.h"
#include "app/Main.h"
#include "vcl/Application.h"

int main(int argc, char** argv)
{
    bench::ChooseDefaultPlatform();
    try {
        vcl::TApplication application(argc, argv);
        // The window as the program makes it.
        application.Initialize();
        application.CreateForm(Form1);
        bench::ShowAndWait(*Form1);
        bench::CheckWindowSize(*Form1);

        // Names on the command line pick some of the figures, e.g. to profile one of them.
        const auto wanted = [&](const char* name) { return bench::FigureWanted(argc, argv, name); };
        const bench::MapFiles maps;
        QTableWidget table;
        bench::ShowLike(table, *Form1->SGMapa, 0);
        bench::GridModel model;
        QTableView view;
        view.setModel(&model);
        bench::ShowLike(view, *Form1->SGMapa, 1);
        bench::Peers peers{table, view, model};

        if (wanted("load"))
            bench::LoadFigures(maps, peers);
        if (wanted("step"))
            bench::StepFigures(maps);
        if (wanted("paint"))
            bench::PaintFigures(maps, peers);
        if (wanted("scroll"))
            bench::ScrollFigures(maps);
        if (wanted("cellsize"))
            bench::CellSizeFigures(maps);
        if (wanted("memory"))
            bench::MemoryFigures(maps);
        if (wanted("startup"))
            bench::StartupFigures();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_window: %s\n", error.what());
        return 2;
    }
    return bench::AllMet() ? 0 : 1;
}
