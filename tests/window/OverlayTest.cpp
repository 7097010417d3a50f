// What the window draws over the map: the drive's line, the shortest route from the vehicle's present
// state, a drive log replayed from the start. Drawn only: cells, labels, the log and its file stay as
// they are without it.
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>

#include "WindowSupport.h"
#include "app/Main.h"
#include "app/RouteOverlay.h"
#include "car/CarState.h"
#include "files/Errors.h"

using testing_support::CellText;
using testing_support::WriteFile;

namespace {

const QByteArray WorkedExample = testing_support::WorkedExampleBytes();

// What the Parts' controls show: every cell, the labels, the drive log.
struct Shown {
    QStringList cells;
    QStringList labels;
    QStringList log;
    friend bool operator==(const Shown&, const Shown&) = default;
};

Shown ShownBy(const TForm1& form)
{
    Shown shown;
    const map::Grid& grid = form.SGMapa->Grid();
    for (int row = 0; row < grid.RowCount(); ++row) {
        QString line;
        for (int col = 0; col < grid.ColCount(); ++col)
            line += CellText(form, col, row).isEmpty() ? QStringLiteral("_") : CellText(form, col, row);
        shown.cells << line;
    }
    shown.labels << form.LblX->Caption() << form.LblY->Caption() << form.LblCil->Caption();
    for (std::size_t i = 0; i < form.MemoVystup->Lines().Count(); ++i)
        shown.log << QString::fromStdString(std::string(form.MemoVystup->Lines().Line(i)));
    return shown;
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QPoint CellCentre(const TForm1& form, QPoint cell)
{
    return form.SGMapa->CellRect(cell.x(), cell.y()).center();
}

// The map as the platform holds it after the repaints so far: not a fresh paint of the widget, so that
// what a partial repaint or a scroll left shows.
QImage Frame(const TForm1& form)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QWidget* viewport = form.SGMapa->viewport();
    const QImage window = form.screen()->grabWindow(form.winId()).toImage();
    return window.copy(QRect(viewport->mapTo(&form, QPoint(0, 0)), viewport->size()))
        .convertToFormat(QImage::Format_RGB32);
}

// Whether `pixel` is near `colour`, allowing for anti-aliasing.
bool Near(QRgb pixel, const QColor& colour, int tolerance = 48)
{
    return std::abs(qRed(pixel) - colour.red()) + std::abs(qGreen(pixel) - colour.green()) +
               std::abs(qBlue(pixel) - colour.blue()) <=
           tolerance;
}

// A planner that runs until it is cancelled, for as long as a test needs; it counts its runs.
struct EndlessPlanner {
    std::atomic<int> started{0};
    std::atomic<int> ended{0};
    route::PlanResult operator()(const route::PlanOptions& options)
    {
        ++started;
        while (!options.cancel->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        route::PlanResult result;
        result.outcome = route::PlanOutcome::Cancelled;
        ++ended;
        return result;
    }
};

} // namespace

class OverlayTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void DriveLineJoinsTheLandingsAndChangesNothingElse();
    void DriveLineStartsAnewWithTheStartAndWithALoad();
    void DriveLineRingsAStopOnce();
    void CaptionStaysInItsCornerWhileTheMapScrolls();
    void ShortestRouteStartsWhereTheVehicleStands();
    void EveryOutcomeOfAPlanIsCaptioned_data();
    void EveryOutcomeOfAPlanIsCaptioned();
    void WindowAnswersWhilePlanningAndACancelledPlanDrawsNothing_data();
    void WindowAnswersWhilePlanningAndACancelledPlanDrawsNothing();
    void DriveLogFromTheMenuMarksTheBrokenLine();
    void ContextMenuOpensByMouseAndKeys_data();
    void ContextMenuOpensByMouseAndKeys();

private:
    void NewWindow();
    void Load(const QString& path);
    void Steps(int count);

    TForm1* form_ = nullptr;
    QString startDirectory_;
    QTemporaryDir folder_;
};

void OverlayTest::init()
{
    startDirectory_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder_.path()));
    NewWindow();
}

void OverlayTest::cleanup()
{
    delete form_;
    form_ = nullptr;
    QFile::remove(folder_.filePath("vystup.txt"));
    QDir::setCurrent(startDirectory_);
}

void OverlayTest::NewWindow()
{
    delete form_;
    car::Car = car::CarState{};
    form_ = new TForm1();
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_));
}

void OverlayTest::Load(const QString& path)
{
    form_->EdtMapa->SetText(path);
    QTest::mouseClick(form_->BtnNacist, Qt::LeftButton);
}

void OverlayTest::Steps(int count)
{
    for (int i = 0; i < count; ++i)
        QTest::mouseClick(form_->BtnKrok, Qt::LeftButton);
}

void OverlayTest::DriveLineJoinsTheLandingsAndChangesNothingElse()
{
    const QString map = WriteFile(folder_, "mapa.txt", WorkedExample);
    auto drive = [&] {
        Load(map);
        QTest::mouseClick(form_->BtnNajitTrasu, Qt::LeftButton);
        Steps(4);
        QCoreApplication::processEvents();
        return std::make_pair(ShownBy(*form_), Frame(*form_));
    };
    const auto [withLine, lineFrame] = drive();
    const QByteArray file = ReadFile(folder_.filePath("vystup.txt"));
    // The start and the four landings of the worked example, as grid cells.
    const std::vector<QPoint> landings = {{1, 2}, {2, 1}, {4, 1}, {7, 1}, {11, 2}};
    QCOMPARE(form_->Overlay->DriveWay().cells, landings);
    QVERIFY(form_->Overlay->DriveWay().stops.empty());

    NewWindow();
    form_->SGMapa->RemoveOverlay(form_->Overlay.get());
    QFile::remove(folder_.filePath("vystup.txt"));
    const auto [without, plainFrame] = drive();
    QVERIFY(withLine == without);
    QCOMPARE(ReadFile(folder_.filePath("vystup.txt")), file);

    // The line lies on every segment, and nothing else of the frame changed.
    QCOMPARE(lineFrame.size(), plainFrame.size());
    QRegion segments;
    for (std::size_t i = 1; i < landings.size(); ++i) {
        segments += vcl::SegmentArea(*form_->SGMapa, landings[i - 1], landings[i]);
        const QPoint middle = (CellCentre(*form_, landings[i - 1]) + CellCentre(*form_, landings[i])) / 2;
        QVERIFY2(lineFrame.pixel(middle) != plainFrame.pixel(middle), qPrintable(QString::number(i)));
    }
    for (int y = 0; y < lineFrame.height(); ++y)
        for (int x = 0; x < lineFrame.width(); ++x)
            if (lineFrame.pixel(x, y) != plainFrame.pixel(x, y))
                QVERIFY2(segments.contains(QPoint(x, y)), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
}

void OverlayTest::DriveLineStartsAnewWithTheStartAndWithALoad()
{
    const QString map = WriteFile(folder_, "mapa.txt", WorkedExample);
    Load(map);
    Steps(1); // before the start is located: the vehicle's state is not this map's
    QVERIFY(form_->Overlay->DriveWay().cells.empty());
    QTest::mouseClick(form_->BtnNajitTrasu, Qt::LeftButton);
    Steps(2);
    QCOMPARE(form_->Overlay->DriveWay().cells.size(), std::size_t{3});
    QTest::mouseClick(form_->BtnNajitTrasu, Qt::LeftButton);
    QCOMPARE(form_->Overlay->DriveWay().cells, std::vector<QPoint>{QPoint(1, 2)});
    Steps(1);
    Load(map);
    QVERIFY(form_->Overlay->DriveWay().cells.empty());
    // A file that fails the shape check leaves the map, and so its line, as it was.
    QTest::mouseClick(form_->BtnNajitTrasu, Qt::LeftButton);
    Steps(1);
    Load(WriteFile(folder_, "spatna.txt", "XX\r\nX\r\n"));
    QCOMPARE(form_->Overlay->DriveWay().cells.size(), std::size_t{2});
}

void OverlayTest::DriveLineRingsAStopOnce()
{
    // One move right, then boxed in: the collision predictor stops the vehicle on every click.
    Load(WriteFile(folder_, "mapa.txt", "XXXXX\r\nXS.XX\r\nXXXXX\r\n"));
    QTest::mouseClick(form_->BtnNajitTrasu, Qt::LeftButton);
    const QImage before = Frame(*form_);
    Steps(3);
    QCOMPARE(form_->Overlay->DriveWay().cells, (std::vector<QPoint>{{1, 1}, {2, 1}}));
    QCOMPARE(form_->Overlay->DriveWay().stops, std::vector<QPoint>{QPoint(2, 1)});
    // The ring lies inside the stop's cell, round its centre, which it leaves free.
    const QImage after = Frame(*form_);
    const QRect cell = form_->SGMapa->CellRect(2, 1);
    const QPoint onRing = cell.center() + QPoint(static_cast<int>(cell.width() * 0.36), 0);
    QVERIFY(Near(after.pixel(onRing), form_->Overlay->DriveWay().color, 96));
    QVERIFY(!Near(before.pixel(onRing), form_->Overlay->DriveWay().color, 96));
}

void OverlayTest::CaptionStaysInItsCornerWhileTheMapScrolls()
{
    // A map larger than the view, so that every corner covers cells and the caption takes the bottom right.
    QByteArray large;
    for (int row = 0; row < 200; ++row)
        large += QByteArray(400, row % 2 ? 'X' : '.') + "\r\n";
    large[0] = 'S';
    Load(WriteFile(folder_, "velka.txt", large));
    const QString log = WriteFile(folder_, "jizda.txt", "1,0\r\n");
    form_->Overlay->ShowDriveLog(log);
    QVERIFY(!form_->Overlay->Caption().isEmpty());
    const QRect view = form_->SGMapa->viewport()->rect();
    const QImage before = Frame(*form_);
    // By one column and one row: the pixels in view could move, and the caption with them.
    form_->SGMapa->horizontalScrollBar()->setValue(1);
    form_->SGMapa->verticalScrollBar()->setValue(1);
    const QImage after = Frame(*form_);
    // The caption's box in the bottom right corner is painted alike before and after.
    const QRect corner(view.right() - 40, view.bottom() - 20, 30, 12);
    QCOMPARE(after.copy(corner), before.copy(corner));
    // And it is there, not the cells beneath it.
    form_->SGMapa->RemoveOverlay(form_->Overlay.get());
    QVERIFY(Frame(*form_).copy(corner) != after.copy(corner));
}

void OverlayTest::ShortestRouteStartsWhereTheVehicleStands()
{
    Load(WriteFile(folder_, "mapa.txt", WorkedExample));
    QTest::mouseClick(form_->BtnNajitTrasu, Qt::LeftButton);
    Steps(1);
    const Shown before = ShownBy(*form_);
    QTest::keyClick(form_, Qt::Key_T, Qt::ControlModifier);
    QTRY_VERIFY(!form_->Overlay->Planning());

    const vcl::OverlayWay& route = form_->Overlay->ShownWay();
    QVERIFY(route.dashed);
    QVERIFY(route.cells.size() >= 2);
    QCOMPARE(route.cells.front(), QPoint(2, 1)); // where the first step landed
    QCOMPARE(route.cells.back(), QPoint(11, 2)); // the goal
    const QString caption = form_->Overlay->Caption();
    // From where the first step landed the worked example's goal is three moves away.
    QCOMPARE(caption, QStringLiteral("Nejkratší trasa odsud: 3 řádky (3 tahy, 0 zastavení); kratší neexistuje."));
    QCOMPARE(form_->SGMapa->accessibleDescription(), caption);
    QVERIFY(ShownBy(*form_) == before);
    QVERIFY(!QFile::exists(folder_.filePath("vystup.txt")));

    const QImage frame = Frame(*form_);
    QVERIFY(Near(frame.pixel(CellCentre(*form_, route.cells[1])), route.color, 96));

    // The next change to the map takes it away.
    Steps(1);
    QVERIFY(form_->Overlay->ShownWay().cells.empty());
    QVERIFY(form_->Overlay->Caption().isEmpty());
    QVERIFY(form_->SGMapa->accessibleDescription().isEmpty());
}

void OverlayTest::EveryOutcomeOfAPlanIsCaptioned_data()
{
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("budget");
    QTest::addColumn<bool>("withRoute");
    QTest::addColumn<QString>("caption");
    auto row = [](const char* name, route::PlanOutcome outcome, route::Budget budget, bool withRoute,
                  const char* caption) {
        QTest::newRow(name) << static_cast<int>(outcome) << static_cast<int>(budget) << withRoute
                            << QString::fromUtf8(caption);
    };
    row("proven", route::PlanOutcome::Route, route::Budget::None, true,
        "Nejkratší trasa ze startu: 4 řádky (4 tahy, 0 zastavení); kratší neexistuje.");
    row("bounds after the time", route::PlanOutcome::OverBudget, route::Budget::Time, true,
        "Nejlepší nalezená trasa ze startu: 4 řádky (4 tahy, 0 zastavení); nejkratší má 2 až 4 řádky, hledání "
        "překročilo časový limit.");
    row("no route within the memory", route::PlanOutcome::OverBudget, route::Budget::Memory, false,
        "Trasa nenalezena, hledání překročilo paměťový limit; každá trasa ze startu má nejméně 2 řádky.");
    row("no route", route::PlanOutcome::NoRoute, route::Budget::None, false, "Žádná trasa nevede ze startu do cíle.");
    row("no start", route::PlanOutcome::NoStart, route::Budget::None, false, "Mapa nemá start (S).");
}

void OverlayTest::EveryOutcomeOfAPlanIsCaptioned()
{
    QFETCH(int, outcome);
    QFETCH(int, budget);
    QFETCH(bool, withRoute);
    QFETCH(QString, caption);
    // Before "Najít trasu" the plan starts on the start at rest.
    Load(WriteFile(folder_, "mapa.txt", WorkedExample));
    form_->Overlay->SetPlanner([=](const route::Track&, const route::PlanOptions& options) {
        route::PlanResult result;
        result.outcome = static_cast<route::PlanOutcome>(outcome);
        result.exceeded = static_cast<route::Budget>(budget);
        result.lowerBound = 2;
        if (withRoute) {
            result.route = {{1, 1}, {1, -1}, {1, 0}, {1, -1}};
            result.lines = result.moves = 4;
        }
        if (options.from)
            result.outcome = route::PlanOutcome::Cancelled; // not what was asked for: nothing is drawn
        return result;
    });
    QTest::keyClick(form_, Qt::Key_T, Qt::ControlModifier);
    QTRY_VERIFY(!form_->Overlay->Planning());
    QCOMPARE(form_->Overlay->Caption(), caption);
    const std::vector<QPoint> route = {{1, 2}, {2, 1}, {4, 1}, {7, 1}, {11, 2}};
    QCOMPARE(form_->Overlay->ShownWay().cells, withRoute ? route : std::vector<QPoint>{});
}

void OverlayTest::WindowAnswersWhilePlanningAndACancelledPlanDrawsNothing_data()
{
    QTest::addColumn<QString>("cancel");
    QTest::newRow("Esc") << "Esc";
    QTest::newRow("step") << "step";
    QTest::newRow("load") << "load";
    QTest::newRow("new request") << "request";
}

void OverlayTest::WindowAnswersWhilePlanningAndACancelledPlanDrawsNothing()
{
    QFETCH(QString, cancel);
    // The largest map: 4096 columns by 255 rows, open all over.
    QByteArray largest;
    for (int row = 0; row < 255; ++row) {
        QByteArray line(4096, '.');
        if (row == 0)
            line[0] = 'S';
        if (row == 254)
            line[4095] = 'C';
        largest += line + "\r\n";
    }
    const QString map = WriteFile(folder_, "velka.txt", largest);
    Load(map);
    auto planner = std::make_shared<EndlessPlanner>();
    form_->Overlay->SetPlanner(
        [planner](const route::Track&, const route::PlanOptions& options) { return (*planner)(options); });
    QTest::keyClick(form_, Qt::Key_T, Qt::ControlModifier);
    QVERIFY(form_->Overlay->Planning());

    // Clicks and keys are handled at once: the cell size changes, the path field takes a key.
    form_->SERozmer->SetValue(17);
    QTest::mouseClick(form_->BtnZmenit, Qt::LeftButton);
    QCOMPARE(form_->SGMapa->DefaultColWidth(), 17);
    form_->EdtMapa->setFocus();
    QTest::keyClick(form_->EdtMapa, Qt::Key_End);
    QTest::keyClick(form_->EdtMapa, Qt::Key_X);
    QVERIFY(form_->EdtMapa->Text().endsWith(QLatin1Char('x')));
    QVERIFY(form_->Overlay->Planning());
    // After a moment the caption says that the search runs.
    QTRY_VERIFY(form_->Overlay->Caption().startsWith(QStringLiteral("Hledám nejkratší trasu")));
    QCOMPARE(form_->SGMapa->viewport()->cursor().shape(), Qt::BusyCursor);

    form_->EdtMapa->SetText(map);
    if (cancel == "Esc") {
        QTest::keyClick(form_, Qt::Key_Escape);
    } else if (cancel == "step") {
        Steps(1);
    } else if (cancel == "load") {
        Load(map);
    } else {
        QTest::keyClick(form_, Qt::Key_T, Qt::ControlModifier);
        QTRY_COMPARE(planner->ended.load(), 1);
        QTRY_COMPARE(planner->started.load(), 2);
        QVERIFY(form_->Overlay->Planning());
        QTest::keyClick(form_, Qt::Key_Escape);
    }
    QVERIFY(!form_->Overlay->Planning());
    QTRY_COMPARE(planner->ended.load(), planner->started.load());
    QTest::qWait(50); // the worker's word that it ended has come in
    QVERIFY(form_->Overlay->ShownWay().cells.empty());
    QVERIFY(form_->Overlay->Caption().isEmpty());
    QCOMPARE(form_->SGMapa->viewport()->cursor().shape(), Qt::ArrowCursor);
}

void OverlayTest::DriveLogFromTheMenuMarksTheBrokenLine()
{
    Load(WriteFile(folder_, "mapa.txt", WorkedExample));
    QTest::mouseClick(form_->BtnNajitTrasu, Qt::LeftButton);
    Steps(2); // the window's own marks do not count against the log, which starts on the map as loaded
    const Shown before = ShownBy(*form_);
    QDir logs(folder_.path());
    QVERIFY(logs.mkpath("zaznamy"));
    // The third line lands on the wall beside the goal: (12, 4), grid cell (11, 1).
    const QString log = WriteFile(folder_, "zaznamy/jizda.txt", "1,1\r\n1,-1\r\n1,0\r\n1,0\r\n");

    bool seen = false;
    WhenModal<QFileDialog>(
        [&](QFileDialog* dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Ukázat jízdní záznam"));
            QCOMPARE(dialog->nameFilters(),
                     QStringList({QStringLiteral("Jízdní záznamy (*.txt)"), QStringLiteral("Všechny soubory (*)")}));
            dialog->selectFile(log);
            static_cast<QDialog*>(dialog)->accept();
        },
        &seen);
    QTest::keyClick(form_, Qt::Key_J, Qt::ControlModifier);
    QVERIFY(seen);

    const vcl::OverlayWay& way = form_->Overlay->ShownWay();
    QCOMPARE(way.cells, (std::vector<QPoint>{{1, 2}, {2, 1}, {4, 1}, {7, 1}}));
    QCOMPARE(way.fault, std::optional<QPoint>(QPoint(11, 1)));
    QCOMPARE(form_->Overlay->Caption(),
             QStringLiteral("Záznam není platný. Řádek 4 „1,0“ přistává na zakázaném políčku (X).\n"
                            "Přehráno: 4 řádky (3 tahy, 0 zastavení)"));
    QCOMPARE(form_->SGMapa->accessibleDescription(), form_->Overlay->Caption());
    // The fault's cross is drawn over its cell.
    const QImage frame = Frame(*form_);
    const QRgb atFault = frame.pixel(CellCentre(*form_, QPoint(11, 1)));
    QVERIFY2(Near(atFault, QColor(0xc4, 0x00, 0x00), 96), qPrintable(QColor(atFault).name()));
    // Nothing the Parts show changed, and the current folder is where the drive log still goes.
    QVERIFY(ShownBy(*form_) == before);
    QCOMPARE(QDir::currentPath(), QDir(folder_.path()).canonicalPath());

    // A file that cannot be read is the error box's to show; the old overlay is gone with it.
    const QString missing = folder_.filePath("zadny.txt");
    QVERIFY_THROWS_EXCEPTION(files::OpenError, form_->Overlay->ShowDriveLog(missing));
    QVERIFY(form_->Overlay->ShownWay().cells.empty());
    QVERIFY(form_->Overlay->Caption().isEmpty());
}

void OverlayTest::ContextMenuOpensByMouseAndKeys_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("right button") << "mouse";
    QTest::newRow("menu key") << "menu";
    QTest::newRow("Shift+F10") << "shift+f10";
}

void OverlayTest::ContextMenuOpensByMouseAndKeys()
{
    QFETCH(QString, how);
    QWidget* viewport = form_->SGMapa->viewport();
    form_->SGMapa->setFocus();
    if (how == "mouse") {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(40, 40), viewport->mapToGlobal(QPoint(40, 40)));
        QCoreApplication::sendEvent(viewport, &event);
    } else if (how == "menu") {
        QTest::keyClick(form_->SGMapa, Qt::Key_Menu);
    } else {
        QTest::keyClick(form_->SGMapa, Qt::Key_F10, Qt::ShiftModifier);
    }
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QStringList names;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(menu);
    QVERIFY(accessible);
    for (int i = 0; i < accessible->childCount(); ++i)
        names << accessible->child(i)->text(QAccessible::Name);
    QCOMPARE(names, QStringList({QStringLiteral("Ukázat nejkratší trasu"), QStringLiteral("Ukázat jízdní záznam...")}));
    QCOMPARE(menu->actions().at(0)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    QCOMPARE(menu->actions().at(1)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_J));
    menu->close();
}

QTEST_MAIN(OverlayTest)
#include "OverlayTest.moc"
