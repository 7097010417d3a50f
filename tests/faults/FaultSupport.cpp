/*
 * Drives a TForm1 through real mouse clicks and turns what it shows into values that tests can
 * compare. Load and LocateAndStep both go through Click, which hands back the text of an error box
 * or nullopt. StateOf copies the form's contents together with the global car::Car, which the
 * window resets when it is built and when it goes, so only one window should live at a time. The
 * remaining functions measure this process's reads and heap, and run checks in a forked child.
 */
#include "FaultSupport.h"

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "TestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
#define FAULTS_HEAP_OF_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// GCC sets a macro while Clang answers through __has_feature; the test is nested because a
// preprocessor without __has_feature cannot parse the call.
#define FAULTS_HEAP_OF_SANITIZER 1
#endif
#endif
#ifdef FAULTS_HEAP_OF_SANITIZER
// The address sanitizer's own heap replaces malloc's, so only its count means anything. Declared here:
// not every compiler ships the sanitizer headers.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace faults {

Window::Window() : form_(new TForm1())
{
    car::Car = car::CarState{};
    form_->show();
    if (!QTest::qWaitForWindowExposed(form_))
        ADD_FAILURE() << "the window never showed";
}

Window::~Window()
{
    delete form_;
    car::Car = car::CarState{};
}

std::optional<QString> Window::Load(const std::filesystem::path& path)
{
    form_->EdtMapa->SetText(QString::fromStdString(path.string()));
    return Click(form_->BtnNacist);
}

std::optional<QString> Window::Click(QWidget* button)
{
    // The error box runs its own event loop; this timer lives in it, reads the box and presses OK.
    std::optional<QString> seen;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Stopped before the box closes, so no later tick can click it again or overwrite the
        // text.
        poll.stop();
        seen = box->text();
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            box->reject();
    });
    // Must run before the click: with a modal box open, mouseClick returns only after the box is
    // closed.
    poll.start();
    QTest::mouseClick(button, Qt::LeftButton);
    return seen;
}

std::optional<QString> Window::LocateAndStep(int steps)
{
    if (auto error = Click(form_->BtnNajitTrasu))
        return error;
    for (int step = 0; step < steps; ++step)
        if (auto error = Click(form_->BtnKrok))
            return error;
    return std::nullopt;
}

std::vector<std::string> Window::LogLines() const
{
    return testing_support::LinesOf(form_->MemoVystup->Lines());
}

WindowState StateOf(const TForm1& form)
{
    WindowState state;
    const map::Grid& grid = form.SGMapa->Grid();
    state.cells = testing_support::RowsOf(grid);
    state.colCount = grid.ColCount();
    state.rowCount = grid.RowCount();
    state.mapLines = testing_support::LinesOf(form.MemoMapa->Lines());
    state.log = testing_support::LinesOf(form.MemoVystup->Lines());
    state.car = car::Car;
    state.status = form.LblCil->Caption();
    state.startX = form.LblX->Caption();
    state.startY = form.LblY->Caption();
    state.locateEnabled = form.BtnNajitTrasu->Enabled();
    return state;
}

void PrintTo(const WindowState& state, std::ostream* out)
{
    *out << state.colCount << " x " << state.rowCount << " cells";
    for (const std::string& row : state.cells)
        *out << "\n  " << row;
    *out << "\n  map lines " << state.mapLines.size() << ", log lines " << state.log.size() << ", car ("
         << state.car.CarX << ", " << state.car.CarY << ") velocity (" << state.car.VelX << ", " << state.car.VelY
         << "), status \"" << state.status.toStdString() << "\", start " << state.startX.toStdString() << ", "
         << state.startY.toStdString() << ", locate " << (state.locateEnabled ? "enabled" : "disabled");
}

long long BytesReadByThisProcess()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    // The file holds pairs such as "rchar: 4096"; -1 means that it could not be read or had no
    // such key.
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

std::size_t HeapInUse()
{
#ifdef FAULTS_HEAP_OF_SANITIZER
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = ::mallinfo2();
    // glibc counts blocks it got straight from mmap in hblkhd, apart from uordblks, so large
    // buffers show only in the sum.
    return info.uordblks + info.hblkhd;
#endif
}

int InChildChecked(const std::function<void()>& body)
{
    // Text still buffered at the fork would be copied into the child and printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        // Failures recorded in the child stay in its memory; the exit code alone carries them to
        // the parent.
        const bool failed = testing::Test::HasFailure();
        std::fflush(stdout);
        std::fflush(stderr);
        // No exit handlers: the application and the window belong to the parent.
        ::_exit(failed ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by signal 9 gives 137, so a crash never looks like success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace faults
