#pragma once
// Acting on a modal dialog from inside a test: the dialog runs its own event loop, so the test's code
// has to be waiting in a timer before the click that opens it.
#include <functional>

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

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
