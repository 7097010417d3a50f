// The window's hot paths on the largest map, on the offscreen platform, each beside a reference
// measured in the same run: the physical limit, the same work on the smallest map, or a QTableWidget
// filled and painted the way such a window is usually written.
//   bench_window [load|step|paint|memory|startup...]   the figures named, all without a name
//   bench_window --memory form|table MAP                 (run by the benchmark itself) what loading MAP adds
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QStringList>
#include <QTableWidget>
#include <QTextStream>
#include <QWindow>

#include "MapFiles.h"
#include "Reference.h"
#include "Report.h"
#include "app/Main.h"
#include "car/CarState.h"
#include "vcl/Application.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

template <class Work>
double TimeOf(Work&& work)
{
    const Clock::time_point start = Clock::now();
    work();
    return SecondsSince(start);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Handles everything the last action posted, the repaint it asked for included, so that a timing
// that ends here has paid for the pixels.
void Settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void ShowAndWait(QWidget& window)
{
    window.show();
    const Clock::time_point start = Clock::now();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && SecondsSince(start) < 10)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!window.windowHandle() || !window.windowHandle()->isExposed())
        throw std::runtime_error("the window was never exposed");
    Settle();
}

// Counts the paint events a widget receives: a figure that includes a repaint checks it happened.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* watched) : QObject(watched) { watched->installEventFilter(this); }
    int Count() const { return count_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count_;
        return false;
    }

private:
    int count_ = 0;
};

void LoadIntoForm(const std::string& path)
{
    Form1->EdtMapa->SetText(QString::fromStdString(path));
    Form1->BtnNacistClick(Form1->BtnNacist);
    Settle();
}

// The usual way: the file read line by line as text, one QTableWidgetItem a cell.
void LoadTheUsualWay(QTableWidget& table, const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("cannot open " + path);
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Latin1);
    QStringList lines;
    while (!in.atEnd())
        lines.append(in.readLine());
    const int width = lines.isEmpty() ? 0 : static_cast<int>(lines.first().size());
    table.setRowCount(static_cast<int>(lines.size()));
    table.setColumnCount(width);
    for (int row = 0; row < lines.size(); ++row)
        for (int col = 0; col < width; ++col)
            table.setItem(row, col, new QTableWidgetItem(QString(lines[row][col])));
}

// A table that looks like the map grid: no headers, cells of the grid's size and font, the same
// viewport size, not editable.
std::unique_ptr<QTableWidget> TableLike(vcl::TStringGrid& grid)
{
    auto table = std::make_unique<QTableWidget>();
    for (QHeaderView* header : {table->horizontalHeader(), table->verticalHeader()}) {
        header->hide();
        header->setMinimumSectionSize(0);
        header->setDefaultSectionSize(grid.DefaultColWidth());
    }
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setFont(grid.font());
    table->resize(grid.size());
    ShowAndWait(*table);
    table->resize(table->size() + (grid.viewport()->size() - table->viewport()->size()));
    Settle();
    return table;
}

void SetCellSize(vcl::TStringGrid&, QTableWidget& table, int size)
{
    Form1->SERozmer->SetValue(size);
    Form1->BtnZmenitClick(Form1->BtnZmenit);
    for (QHeaderView* header : {table.horizontalHeader(), table.verticalHeader()})
        header->setDefaultSectionSize(size);
    Settle();
}

// What loading the map adds to the process: the heap in use (mallinfo2: arena plus mmapped blocks)
// and the resident set (/proc/self/statm), each after returning free memory to the system.
struct MemoryUse {
    double heap = 0;
    double resident = 0;
};

MemoryUse MemoryNow()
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
    return {static_cast<double>(info.uordblks + info.hblkhd), static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE))};
}

int MeasureMemory(vcl::TApplication& application, const std::string& what, const std::string& path)
{
    MemoryUse before;
    MemoryUse after;
    std::unique_ptr<QTableWidget> table;
    if (what == "form") {
        application.Initialize();
        application.CreateForm(Form1);
        ShowAndWait(*Form1);
        before = MemoryNow();
        LoadIntoForm(path);
        after = MemoryNow();
        if (Form1->SGMapa->Grid().ColCount() != bench::LargestCols)
            throw std::runtime_error("the map did not load");
    } else {
        table = std::make_unique<QTableWidget>();
        table->resize(1001, 969);
        ShowAndWait(*table);
        before = MemoryNow();
        LoadTheUsualWay(*table, path);
        Settle();
        after = MemoryNow();
    }
    std::printf("%.0f %.0f\n", after.heap - before.heap, after.resident - before.resident);
    return 0;
}

MemoryUse MemoryAddedInChild(const std::string& what, const std::string& path)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--memory"), QString::fromStdString(what), QString::fromStdString(path)});
    if (!child.waitForFinished(120'000) || child.exitCode() != 0)
        throw std::runtime_error("the memory measurement of " + what + " failed");
    MemoryUse added;
    if (std::sscanf(child.readAllStandardOutput().constData(), "%lf %lf", &added.heap, &added.resident) != 2)
        throw std::runtime_error("the memory measurement of " + what + " printed nothing");
    return added;
}

// From the start of the process to the end of its first painted frame, as its probe reports it.
double TimeToFirstPaint(const std::string& program, const char* argument = nullptr)
{
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string name = program;
    std::string option = argument ? argument : "";
    char* argv[] = {name.data(), argument ? option.data() : nullptr, nullptr};
    pid_t pid = 0;
    const Clock::time_point start = Clock::now();
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        throw std::runtime_error("cannot start " + program);
    }
    std::string said;
    char buffer[64];
    while (said.find('\n') == std::string::npos) {
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        said.append(buffer, static_cast<std::size_t>(got));
    }
    const double seconds = SecondsSince(start);
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (said != "painted\n")
        throw std::runtime_error(program + " ended without painting a window");
    return seconds;
}

// ---- the figures ----

void WholeLoad(const bench::MapFiles& maps, QTableWidget& table)
{
    PaintCounter paints(Form1->SGMapa->viewport());
    std::vector<double> handlers;
    std::vector<double> loads;
    std::vector<double> references;
    for (int i = 0; i < 31; ++i) {
        // Every load is a real change of map, as when the user picks another file.
        LoadIntoForm(maps.Small());
        references.push_back(TimeOf([&] { bench::ReadWholeCountingLineEnds(maps.Largest()); }));
        Form1->EdtMapa->SetText(QString::fromStdString(maps.Largest()));
        const int paintsBefore = paints.Count();
        const Clock::time_point start = Clock::now();
        Form1->BtnNacistClick(Form1->BtnNacist);
        handlers.push_back(SecondsSince(start));
        Settle();
        loads.push_back(SecondsSince(start));
        if (paints.Count() == paintsBefore || Form1->SGMapa->Grid().ColCount() != bench::LargestCols
            || !Form1->BtnNajitTrasu->Enabled())
            throw std::runtime_error("the load did not show the map");
    }
    const double load = Median(loads);
    bench::ReportAtMost("window: load handler (read, check, fill the grid; paint not included)",
                        bench::Seconds(Median(handlers)), "read whole, count line ends",
                        bench::Seconds(Median(references)), 4);

    std::vector<double> usual;
    for (int i = 0; i < 3; ++i) {
        table.setRowCount(0);
        Settle();
        usual.push_back(TimeOf([&] {
            LoadTheUsualWay(table, maps.Largest());
            Settle();
        }));
    }
    bench::ReportAtLeast("window: whole load, click to painted grid", bench::Seconds(load),
                         "QTableWidget, one item a cell, click to painted",
                         bench::Seconds(Median(usual)), 50);
}

// One click of "Krok" and the repaint it causes, always the same move from the start: the car is put
// back and the marked cell cleared between clicks.
std::vector<double> StepTimes(const std::string& path, int clicks)
{
    LoadIntoForm(path);
    Form1->BtnNajitTrasuClick(Form1->BtnNajitTrasu);
    Settle();
    const car::CarState atStart = car::Car;
    PaintCounter paints(Form1->SGMapa->viewport());
    std::vector<double> times;
    for (int i = 0; i <= clicks; ++i) {
        car::Car = atStart;
        Settle();
        const int paintsBefore = paints.Count();
        const double seconds = TimeOf([] {
            Form1->BtnKrokClick(Form1->BtnKrok);
            Settle();
        });
        if (paints.Count() == paintsBefore || car::Car == atStart)
            throw std::runtime_error("the step did not move the car in view");
        if (i > 0) // the first click also sets the status text
            times.push_back(seconds);
        map::Grid& grid = Form1->SGMapa->Grid();
        const map::GridIndex marked = map::ToGridIndex({car::Car.CarX, car::Car.CarY}, grid.RowCount());
        grid.SetCell(marked.col, marked.row, '.');
    }
    Form1->MemoVystup->Lines().Clear();
    return times;
}

void OneStep(const bench::MapFiles& maps)
{
    std::vector<double> largest;
    std::vector<double> small;
    for (int block = 0; block < 8; ++block) {
        const auto l = StepTimes(maps.Largest(), 200);
        const auto s = StepTimes(maps.Small(), 200);
        largest.insert(largest.end(), l.begin(), l.end());
        small.insert(small.end(), s.begin(), s.end());
    }
    bench::ReportAtMost("window: one step with its repaint", bench::Seconds(Median(largest)),
                        "the same on 5 x 3", bench::Seconds(Median(small)), 1.2);
}

void PaintGridArea(const bench::MapFiles& maps, QTableWidget& table)
{
    LoadIntoForm(maps.Largest());
    SetCellSize(*Form1->SGMapa, table, 13);
    QWidget* grid = Form1->SGMapa->viewport();
    QWidget* cells = table.viewport();
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int i = 0; i < 41; ++i) {
        const double o = TimeOf([&] { grid->repaint(); });
        const double t = TimeOf([&] { cells->repaint(); });
        if (i > 0) { // the first paint at a new size also draws the cell images
            ours.push_back(o);
            theirs.push_back(t);
        }
    }
    char what[96];
    std::snprintf(what, sizeof what, "window: paint the whole grid area (%d x %d px) at cell size 13", grid->width(),
                  grid->height());
    bench::ReportAtLeast(what, bench::Seconds(Median(ours)), "QTableWidget, same cells", bench::Seconds(Median(theirs)),
                         3);
}

void MemoryAdded(const bench::MapFiles& maps)
{
    const MemoryUse form = MemoryAddedInChild("form", maps.Largest());
    const MemoryUse table = MemoryAddedInChild("table", maps.Largest());
    bench::ReportLimit("window: resident memory added by loading the map", bench::Bytes(form.resident),
                       bench::Bytes(10.0 * 1024 * 1024));
    bench::ReportAtLeast("window: resident memory added by loading the map", bench::Bytes(form.resident),
                         "QTableWidget", bench::Bytes(table.resident), 20);
    bench::ReportAtLeast("window: heap added by loading the map", bench::Bytes(form.heap), "QTableWidget",
                         bench::Bytes(table.heap), 20);
}

void Startup()
{
    const std::string folder = QCoreApplication::applicationDirPath().toStdString();
    const std::string program = folder + "/trasobot_firstpaint";
    const std::string bare = folder + "/bare_window_firstpaint";
    std::vector<double> ours;
    std::vector<double> bareWindow;
    std::vector<double> labelWindow;
    for (int i = 0; i < 23; ++i) {
        const double o = TimeToFirstPaint(program);
        const double b = TimeToFirstPaint(bare);
        const double l = TimeToFirstPaint(bare, "--label");
        if (i >= 2) { // the first runs warm the page cache
            ours.push_back(o);
            bareWindow.push_back(b);
            labelWindow.push_back(l);
        }
    }
    bench::ReportAtMost("program start to first painted window", bench::Seconds(Median(ours)), "bare Qt window",
                        bench::Seconds(Median(bareWindow)), 1.3);
    bench::ReportAtMost("program start to first painted window", bench::Seconds(Median(ours)),
                        "bare Qt window showing one label", bench::Seconds(Median(labelWindow)), 1.3);
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool memoryChild = argc == 4 && std::strcmp(argv[1], "--memory") == 0;
    const std::string what = memoryChild ? argv[2] : "";
    const std::string path = memoryChild ? argv[3] : "";
    try {
        vcl::TApplication application(argc, argv);
        if (memoryChild)
            return MeasureMemory(application, what, path);

        // The window as the program makes it.
        application.Initialize();
        application.CreateForm(Form1);
        ShowAndWait(*Form1);

        // Names on the command line pick some of the figures, e.g. to profile one of them.
        const auto wanted = [&](const char* name) {
            if (argc < 2)
                return true;
            for (int i = 1; i < argc; ++i)
                if (std::strcmp(argv[i], name) == 0)
                    return true;
            return false;
        };
        const bench::MapFiles maps;
        const auto table = TableLike(*Form1->SGMapa);
        if (wanted("load"))
            WholeLoad(maps, *table);
        if (wanted("step"))
            OneStep(maps);
        if (wanted("paint")) {
            if (table->rowCount() == 0)
                LoadTheUsualWay(*table, maps.Largest());
            PaintGridArea(maps, *table);
        }
        if (wanted("memory"))
            MemoryAdded(maps);
        if (wanted("startup"))
            Startup();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_window: %s\n", error.what());
        return 2;
    }
    return bench::AllMet() ? 0 : 1;
}
