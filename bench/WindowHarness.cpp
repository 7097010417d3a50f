#include "WindowHarness.h"

#include <stdexcept>
#include <string>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTest>
#include <QWindow>
#include <xcb/xcb.h>

#include "Timing.h"
#include "app/Main.h"

namespace bench {

void ChooseDefaultPlatform()
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", TRASOBOT_BENCH_OFFSCREEN);
}

void CheckWindowSize(const QWidget& window)
{
    // The main window's client area as designed.
    const QSize designed(1271, 969);
    if (window.size() != designed)
        throw std::runtime_error("the window is " + std::to_string(window.width()) + " x " +
                                 std::to_string(window.height()) + " instead of 1271 x 969: the screen is too small");
}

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
    FinishFrame();
}

void FinishFrame()
{
    // The offscreen platform answers to the X11 interface too, without a connection.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

PaintCounter::PaintCounter(QWidget* watched) : QObject(watched)
{
    watched->installEventFilter(this);
}

bool PaintCounter::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Paint)
        ++count_;
    return false;
}

double TimeToPainted(QWidget* painted, const std::function<void()>& action)
{
    const PaintCounter paints(painted);
    const Clock::time_point start = Clock::now();
    action();
    // The paint happens while the window's update request is handled, and the flush of the backing
    // store right after it in the same call: once the count moved and the queue is empty, both are done.
    while (paints.Count() == 0) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (SecondsSince(start) > 5)
            throw std::runtime_error("no paint came after the action");
    }
    Settle();
    FinishFrame();
    return SecondsSince(start);
}

double ClickToPainted(QWidget* button, QWidget* painted)
{
    return TimeToPainted(painted, [button] { QTest::mouseClick(button, Qt::LeftButton); });
}

void LoadIntoForm(const std::string& path)
{
    Form1->EdtMapa->SetText(QString::fromStdString(path));
    Form1->BtnNacistClick(Form1->BtnNacist);
    Settle();
}

void SetCellSize(int size)
{
    Form1->SERozmer->SetValue(size);
    Form1->BtnZmenitClick(Form1->BtnZmenit);
    Settle();
}

} // namespace bench
