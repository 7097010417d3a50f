// `trasobot-cli drive` against the window's own handlers on the same maps: the same drive log, byte for
// byte, and the vehicle on the same cell.
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include "RunCli.h"
#include "WindowSupport.h"
#include "app/Main.h"
#include "car/CarState.h"
#include "car/StepRule.h"

namespace {

// The marker sets a missing log apart from an empty one, while two missing logs still compare
// equal.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// The file is opened without text mode, so CRLF, LF and odd bytes reach both programs unchanged.
// It is closed, and so flushed, before the caller uses the returned path.
QString WriteFile(const QString& folder, const QByteArray& bytes)
{
    QFile file(folder + QStringLiteral("/mapa.txt"));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

// An open field whose walls on the right and at the top turn the vehicle left and down, onto a goal line.
QByteArray LeftAndDown()
{
    // The map is 14 rows of 20 cells, with the start at column 18 of row 1, right in the corner of
    // the two walls.
    QByteArray map;
    for (int row = 0; row < 14; ++row) {
        QByteArray line(20, '.');
        if (row == 0)
            line.fill('X');
        line[19] = 'X';
        if (row == 1)
            line[18] = 'S';
        // This replaces the whole row, so the right wall set above has to be put back: 19 goal
        // cells and one X.
        if (row == 13)
            line = QByteArray(19, 'C') + 'X';
        map += line + "\r\n";
    }
    return map;
}

// Makes a folder the current directory while it lives, as a confirmed browse does in the window.
class CurrentFolder {
public:
    // The current directory belongs to the whole process, so it is saved before the change and
    // restored even when a failed QVERIFY returns early. Copying is deleted because a second
    // destructor would restore it again.
    explicit CurrentFolder(const QString& folder) : previous_(QDir::currentPath()) { QDir::setCurrent(folder); }
    ~CurrentFolder() { QDir::setCurrent(previous_); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    QString previous_;
};

} // namespace

// Qt Test pairs the two slots by name: the _data slot fills a table, and the test slot then runs
// once for each row.
class WindowDriveTest : public QObject {
    Q_OBJECT

private slots:
    void SameLogAsTheWindow_data();
    void SameLogAsTheWindow();
};

void WindowDriveTest::SameLogAsTheWindow_data()
{
    QTest::addColumn<QByteArray>("map");
    QFile racetrack(QStringLiteral(TRASOBOT_MAPS "/racetrack.txt"));
    QVERIFY(racetrack.open(QIODevice::ReadOnly));
    QTest::newRow("worked example") << testing_support::WorkedExampleBytes();
    QTest::newRow("a stop, then the goal") << QByteArray("XXXXXXXXX\r\nXXXS..XXX\r\nXC...XXXX\r\n");
    QTest::newRow("boxed in") << QByteArray("XXXXX\r\nXS..X\r\nXXXXX\r\n");
    QTest::newRow("racetrack") << racetrack.readAll();
    QTest::newRow("left and down") << LeftAndDown();
    // Lines here end in LF alone, and "x", "#" and the space are neither free, blocked nor goal.
    QTest::newRow("safe path and other characters") << QByteArray("XXXXXXX\n"
                                                                  "X:::x.X\n"
                                                                  "XS# ..C\n"
                                                                  "XXXXXXX\n");
    QTest::newRow("no start: from (0, 0)") << QByteArray("..X\n.X.\n.C.\n");
    QTest::newRow("zero bytes") << QByteArray();
}

void WindowDriveTest::SameLogAsTheWindow()
{
    QFETCH(QByteArray, map);
    QTemporaryDir windowFolder;
    QTemporaryDir cliFolder;
    const QString path = WriteFile(windowFolder.path(), map);

    // The window, fresh as at program start, clicked as `drive` clicks.
    car::Car = car::CarState{};
    {
        // Declared before the form, so the form is destroyed while its folder is still current.
        const CurrentFolder inWindowFolder(windowFolder.path());
        TForm1 form;
        form.EdtMapa->SetText(path);
        form.BtnNacistClick(nullptr);
        QVERIFY(form.BtnNajitTrasu->Enabled());
        form.BtnNajitTrasuClick(nullptr);
        const QString goal = QString::fromUtf8(car::StatusText(car::StepOutcome::Goal));
        const QString stop = QString::fromUtf8(car::StatusText(car::StepOutcome::Stopped));
        bool stoppedLast = false;
        // Clicking ends when a click adds no log line, when the goal is reached, or at the second
        // standstill in a row. The count is only a bound against a drive that never settles.
        for (int click = 0; click < 100000; ++click) {
            const std::size_t before = form.MemoVystup->Lines().Count();
            form.BtnKrokClick(nullptr);
            if (form.MemoVystup->Lines().Count() == before || form.LblCil->Caption() == goal)
                break;
            // The line count before the click is the index of the line the click adds: with 3
            // lines before, the new one is Line(3). A standstill needs the stop caption, zero
            // velocity and "0,0" together. One alone does not end the loop, since the drive may go
            // on from it; the second is already in the log, so the command must write it too.
            const bool stopped = form.LblCil->Caption() == stop && car::Car.VelX == 0 && car::Car.VelY == 0 &&
                                 form.MemoVystup->Lines().Line(before) == "0,0";
            if (stopped && stoppedLast)
                break;
            stoppedLast = stopped;
        }
    }

    QProcess cli;
    // A folder of its own keeps the command's vystup.txt from overwriting the window's.
    cli.setWorkingDirectory(cliFolder.path());
    cli.start(QStringLiteral(TRASOBOT_CLI), {QStringLiteral("drive"), path, QStringLiteral("--json")});
    // False means the program did not start or did not end within 60 seconds; the output and exit
    // code are read only after this.
    QVERIFY(cli.waitForFinished(60000));
    const std::string output = cli.readAllStandardOutput().toStdString();
    const nlohmann::json result = nlohmann::json::parse(output);
    // This output came through QProcess rather than a Run, so JsonLines never saw it and it is
    // kept by hand.
    cli_testing::KeepForSchema(output);

    QCOMPARE(ReadFile(cliFolder.filePath(QStringLiteral("vystup.txt"))),
             ReadFile(windowFolder.filePath(QStringLiteral("vystup.txt"))));
    QCOMPARE(cli.exitCode(), result["outcome"] == "goal" ? 0 : 1);
    // The form is gone by now, but the global vehicle still holds where its last click left it.
    QCOMPARE(result["position"]["x"].get<int>(), car::Car.CarX);
    QCOMPARE(result["position"]["y"].get<int>(), car::Car.CarY);
    QCOMPARE(result["velocity"]["x"].get<int>(), car::Car.VelX);
    QCOMPARE(result["velocity"]["y"].get<int>(), car::Car.VelY);

    // Every log the window writes for one drive from the start checks as what it did.
    if (result["outcome"] == "goal" && map.contains('S')) {
        QProcess check;
        check.start(QStringLiteral(TRASOBOT_CLI),
                    {QStringLiteral("check"), path, windowFolder.filePath(QStringLiteral("vystup.txt")),
                     QStringLiteral("--json")});
        QVERIFY(check.waitForFinished(60000));
        QCOMPARE(check.exitCode(), 0);
        const std::string checkOutput = check.readAllStandardOutput().toStdString();
        const nlohmann::json checked = nlohmann::json::parse(checkOutput);
        cli_testing::KeepForSchema(checkOutput);
        QCOMPARE(checked["moves"], result["moves"]);
        QCOMPARE(checked["stops"], result["stops"]);
        QCOMPARE(checked["position"], result["position"]);
    }
    // Called last, so it covers the drive result and, where there is one, the check result. The
    // named string keeps the text alive for the c_str below.
    const std::string schemaProblems = cli_testing::SchemaProblems();
    QVERIFY2(schemaProblems.empty(), schemaProblems.c_str());
}

QTEST_MAIN(WindowDriveTest)
#include "WindowDriveTest.moc"
