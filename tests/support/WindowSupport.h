#pragma once
// What the Qt suites share on top of TestSupport.h: a modal dialog acted on from inside a test, the
// main window's cells as the user reads them, map files written into a QTemporaryDir, and a failing
// row of a loop over cases named in the log.
#include <functional>
#include <utility>

#include <QApplication>
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "TestSupport.h"

class TForm1;

namespace testing_support {

// The worked example's bytes, as a Qt test hands them on.
inline QByteArray WorkedExampleBytes()
{
    return QByteArray(WorkedExampleMap.data(), static_cast<qsizetype>(WorkedExampleMap.size()));
}

// The text of the map cell (col, row) of the main window's grid, as the user reads it.
QString CellText(const TForm1& form, int col, int row);

// Writes `bytes` to the file `name` in `folder` with the one writer of TestSupport.h; the file's path.
QString WriteFile(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes);

// GoogleTest's SCOPED_TRACE for a QtTest loop over a table of cases: a failed check returns from the
// test function at once, which ends this scope, and the log then names the case it failed in.
class TraceOnFailure {
public:
    explicit TraceOnFailure(QString what) : what_(std::move(what)) {}
    ~TraceOnFailure()
    {
        if (QTest::currentTestFailed())
            qWarning("failed in %s", qPrintable(what_));
    }
    TraceOnFailure(const TraceOnFailure&) = delete;
    TraceOnFailure& operator=(const TraceOnFailure&) = delete;

private:
    QString what_;
};

} // namespace testing_support

// Acting on a modal dialog from inside a test: the dialog runs its own event loop, so the test's code
// has to be waiting in a timer before the click that opens it.
//
// Once a modal `Dialog` is up, runs `act` on it (which must close it). `*seen` tells whether it came.
template <class Dialog>
void WhenModal(std::function<void(Dialog*)> act, bool* seen)
{
    *seen = false;
    auto* poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act = std::move(act), seen] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        *seen = true;
        act(dialog);
    });
    poll->start();
    // Never leave a poll behind to act on a later test's dialog.
    QTimer::singleShot(10000, poll, [poll] { poll->deleteLater(); });
}
