// What loading the largest map adds to a process, for one way of showing it:
//   bench_window_memory form|table|view MAP
// form: the program's window; table: a QTableWidget filled the usual way; view: a QTableView over a
// model of the map grid. Prints the heap added and the resident set added, in bytes, on one line. Each
// is measured after returning free memory to the system (malloc_trim), once the window is shown and
// settled and again after the load and its paint.
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include <QTableView>
#include <QTableWidget>

#include "ChildProbes.h"
#include "MapFiles.h"
#include "TablePeers.h"
#include "WindowHarness.h"
#include "app/Main.h"
#include "vcl/Application.h"

namespace {

bench::MemoryUse MemoryNow()
{
    ::malloc_trim(0);
    const struct mallinfo2 info = ::mallinfo2();
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return {static_cast<double>(info.uordblks + info.hblkhd),
            static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE))};
}

} // namespace

int main(int argc, char** argv)
{
    bench::ChooseDefaultPlatform();
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_window_memory form|table|view MAP\n");
        return 2;
    }
    const std::string what = argv[1];
    const std::string path = argv[2];
    try {
        vcl::TApplication application(argc, argv);
        bench::MemoryUse before;
        bench::MemoryUse after;
        // The window is shown in every mode, so that the tables take the grid's look and size.
        application.Initialize();
        application.CreateForm(Form1);
        bench::ShowAndWait(*Form1);
        bench::CheckWindowSize(*Form1);
        if (what == "form") {
            before = MemoryNow();
            bench::LoadIntoForm(path);
            after = MemoryNow();
            if (Form1->SGMapa->Grid().ColCount() != bench::LargestCols)
                throw std::runtime_error("the map did not load");
        } else if (what == "table") {
            QTableWidget table;
            bench::ShowLike(table, *Form1->SGMapa, 0);
            before = MemoryNow();
            bench::LoadTheUsualWay(table, path);
            bench::Settle();
            after = MemoryNow();
        } else if (what == "view") {
            auto model = std::make_unique<bench::GridModel>();
            QTableView view;
            view.setModel(model.get());
            bench::ShowLike(view, *Form1->SGMapa, 0);
            before = MemoryNow();
            model->Load(path);
            bench::Settle();
            after = MemoryNow();
        } else {
            throw std::runtime_error("no such way of showing the map: " + what);
        }
        std::printf("%.0f %.0f\n", after.heap - before.heap, after.resident - before.resident);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_window_memory: %s\n", error.what());
        return 2;
    }
    return 0;
}
