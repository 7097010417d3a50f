// The built program's command line, run as a user runs it: --help and --version answer without a
// display, in Czech whatever the desktop's language; Qt's own options reach Qt; anything else is refused
// before a window opens.
#include <QtTest>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

// Runs the built executable once per table row and compares its exit code, standard output and
// standard error with what the row expects. Answers_data fills the table, QtTest then calls
// Answers for each row, and RunProgram starts the process in a controlled environment and hands
// back what it collected. The runs share only one temporary runtime directory.
class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void Answers_data();
    void Answers();
};

namespace {

// exitCode stays -1 when the process did not start or finish in time, and becomes -2 when it
// crashed; no row expects -1, so a hang fails its row.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// The program with no display to talk to and an English desktop: only what the command line does
// can show.
Run RunProgram(const QStringList& arguments, const QString& platform)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANGUAGE", "LC_MESSAGES"})
        environment.remove(QString::fromLatin1(name));
    // LC_ALL outranks LANG, and its UTF-8 charset matches the decoding of both streams below.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    // Static, so one directory serves every run and goes when the test program exits. Without a
    // valid runtime directory Qt may warn on standard error, which has to stay empty when the exit
    // code is 0.
    static const QTemporaryDir runtime;
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    // An empty platform leaves the variable unset, so such a row gets a platform only from its own
    // arguments.
    if (!platform.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TRASOBOT_PROGRAM), arguments);
    Run run;
    // Also false when the program could not be started. The second wait after kill() lets the
    // process end before its QProcess is destroyed.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The line end belongs to the text searched for, so a longer version with the same beginning does
// not match.
const QString Version = QStringLiteral("trasobot " TRASOBOT_VERSION "\n");

} // namespace

void CommandLineTest::Answers_data()
{
    // The values of each row below follow this column order, and QFETCH needs the same names and
    // types. An empty list checks nothing.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("outHas");
    QTest::addColumn<QStringList>("errHas");
    QTest::addColumn<QStringList>("errLacks");

    const QStringList help = {"Použití:",
                              "Řídící jednotka trasobotu",
                              "Spusťte program bez argumentů",
                              "vystup.txt",
                              "Volby:",
                              "-h, --help",
                              "-v, --version",
                              "Vypíše tuto nápovědu",
                              "-platform",
                              "-qwindowgeometry"};
    QTest::newRow("--help") << QStringList{"--help"} << "" << 0 << help << QStringList{} << QStringList{};
    QTest::newRow("-h") << QStringList{"-h"} << "" << 0 << help << QStringList{} << QStringList{};
    QTest::newRow("--version") << QStringList{"--version"} << "" << 0 << QStringList{Version} << QStringList{}
                               << QStringList{};
    QTest::newRow("-v") << QStringList{"-v"} << "" << 0 << QStringList{Version} << QStringList{} << QStringList{};
    QTest::newRow("--version after Qt's -platform") << QStringList{"-platform", "offscreen", "--version"} << "" << 0
                                                    << QStringList{Version} << QStringList{} << QStringList{};
    // Qt takes its own options out before the program reads the rest: only the stranger is named.
    QTest::newRow("unknown option beside Qt's -platform")
        << QStringList{"-platform", "offscreen", "--map=mapa01.txt"} << "" << 1 << QStringList{}
        << QStringList{"Neznámá volba 'map'", "--help"} << QStringList{"platform", "offscreen"};
    // Read as letters this would be -h and -v and exit with 0.
    QTest::newRow("single-dash word is one option, not letters")
        << QStringList{"-hv"} << "offscreen" << 1 << QStringList{} << QStringList{"Neznámá volba 'hv'"}
        << QStringList{};
    QTest::newRow("a map path is no argument of the program")
        << QStringList{"mapa01.txt"} << "offscreen" << 1 << QStringList{}
        << QStringList{"Program nepřijímá žádné argumenty", "mapa01.txt"} << QStringList{};
    // The caption and the place are the design's: Qt is never handed the options that would override them.
    for (const char* option :
         {"-qwindowtitle", "-title", "--qwindowtitle", "-qwindowgeometry", "-geometry", "--geometry"}) {
        // The message must repeat the option with its dashes as typed: "--geometry" expects "Volbu
        // --geometry program nepřijímá".
        const QString given = QString::fromLatin1(option);
        QTest::newRow(qPrintable(QStringLiteral("Qt's %1 is refused").arg(given)))
            << QStringList{"-platform", "offscreen", given, "500x400+10+10"} << "" << 1 << QStringList{}
            << QStringList{QStringLiteral("Volbu %1 program nepřijímá").arg(given), "--help"} << QStringList{};
    }
    // Qt aborts on a platform it cannot load, hence -2; its message names the platform, and the
    // program's own refusal must not appear.
    QTest::newRow("Qt's -platform reaches Qt")
        << QStringList{"-platform", "no-such-platform"} << "" << -2 << QStringList{} << QStringList{"no-such-platform"}
        << QStringList{"Neznámá volba"};
}

void CommandLineTest::Answers()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, platform);
    QFETCH(int, exitCode);
    QFETCH(QStringList, outHas);
    QFETCH(QStringList, errHas);
    QFETCH(QStringList, errLacks);

    const Run run = RunProgram(arguments, platform);
    // A failed check returns at once, so a wrong exit code hides the text checks after it.
    QCOMPARE(run.exitCode, exitCode);
    // Both texts go into one arg() call, so a percent sign in the output is not taken for a
    // placeholder.
    for (const QString& text : outHas)
        QVERIFY2(run.out.contains(text), qPrintable(QStringLiteral("no \"%1\" in:\n%2").arg(text, run.out)));
    for (const QString& text : errHas)
        QVERIFY2(run.err.contains(text), qPrintable(QStringLiteral("no \"%1\" in:\n%2").arg(text, run.err)));
    for (const QString& text : errLacks)
        QVERIFY2(!run.err.contains(text), qPrintable(QStringLiteral("\"%1\" in:\n%2").arg(text, run.err)));
    // Each outcome uses one stream only: an answer leaves standard error empty, a refusal or crash
    // leaves standard output empty.
    if (exitCode == 0)
        QCOMPARE(run.err, QString());
    else
        QCOMPARE(run.out, QString());
}

// Without a GUI application the test itself needs no display either.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
