// A map on a share whose server dies, falls silent or answers slowly while the window reads it. A server
// that answers, however slowly, is waited for; one that says nothing for the silence bound is given up,
// and so is any load that reaches the load limit. A load given up ends in "Cannot open file ..." and
// the window goes on as before the click.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <QApplication>
#include <QCursor>
#include <QTest>
#include <QTimer>

#include "FaultSupport.h"
#include "ShareServer.h"
#include "TestSupport.h"
#include "files/SmbFile.h"

using faults::Window;
using share_testing::ClientHome;
using share_testing::FreePort;
using share_testing::Relay;
using share_testing::SambaServer;
using share_testing::ScratchFolder;
using share_testing::SilentServer;

namespace {

using std::chrono::milliseconds;

enum class ShareFault { KilledInTheMiddleOfTheRead, SilentInTheMiddleOfTheRead, SilentFromTheStart, TricklingForever };

constexpr milliseconds Silence(files::ShareSilenceMs);
constexpr milliseconds LoadLimit(files::ShareLoadLimitMs);
// How late the watchdog may notice: it looks a few times a second, and tearing down takes a moment.
constexpr milliseconds Late(3000);

struct ShareFaultCase {
    const char* name;
    ShareFault fault;
    milliseconds notBefore; // the load must not be given up earlier
    milliseconds before;    // a load that takes longer has hung on the server
    friend void PrintTo(const ShareFaultCase& c, std::ostream* out) { *out << c.name; }
};
// The fault strikes once this much of the file has come over the wire.
constexpr std::size_t StrikeAfter = 1u << 20;

// 15 MiB of equal lines: under the capacity, so only the server can make the read fail.
std::string LargeMapText()
{
    std::string line(4094, '.');
    line += "\r\n";
    std::string text;
    while (text.size() + line.size() <= (15u << 20))
        text += line;
    return text;
}

class ShareFaults : public testing::TestWithParam<ShareFaultCase> {};

} // namespace

TEST_P(ShareFaults, EndInCannotOpenWithinTheTimeoutAndTheWindowGoesOn)
{
    ScratchFolder scratch;
    auto server = std::make_unique<SambaServer>(scratch.Path(), std::vector<std::uint16_t>{FreePort()});
    const ClientHome home(scratch.Path());
    testing_support::WriteFile(server->ReadOnlyFolder() / "velka.txt", LargeMapText());
    testing_support::WriteFile(scratch.Path() / "mapa.txt", testing_support::WorkedExampleMap);
    testing_support::CurrentDirectory here(scratch.Path());

    Window window;
    ASSERT_EQ(window.Load(scratch.Path() / "mapa.txt"), std::nullopt);
    ASSERT_EQ(window.LocateAndStep(2), std::nullopt);
    faults::WindowState expected = faults::StateOf(*window);
    expected.locateEnabled = false;

    std::unique_ptr<Relay> relay;
    std::unique_ptr<SilentServer> silent;
    std::thread killer;
    std::atomic<bool> killed{false};
    std::string path;
    switch (GetParam().fault) {
    case ShareFault::KilledInTheMiddleOfTheRead:
        relay = std::make_unique<Relay>(server->Port(), Relay::Fault::None, 0);
        path = share_testing::ShareUrl(relay->Port(), "soutez/velka.txt");
        killer = std::thread([&] {
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (relay->BytesFromTarget() < StrikeAfter && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            server.reset(); // stops smbd and every process of its group
            killed = true;
        });
        break;
    case ShareFault::SilentInTheMiddleOfTheRead:
        relay = std::make_unique<Relay>(server->Port(), Relay::Fault::Stall, StrikeAfter);
        path = share_testing::ShareUrl(relay->Port(), "soutez/velka.txt");
        break;
    case ShareFault::SilentFromTheStart:
        silent = std::make_unique<SilentServer>(true);
        path = share_testing::ShareUrl(silent->Port(), "soutez/mapa01.txt");
        break;
    case ShareFault::TricklingForever:
        // A few bytes every 100 ms: never silent, and the file would take days.
        relay = std::make_unique<Relay>(server->Port(), Relay::Fault::None, 0,
                                        Relay::Pace{milliseconds(0), 64, milliseconds(100)});
        path = share_testing::ShareUrl(relay->Port(), "soutez/velka.txt");
        break;
    }

    const auto start = std::chrono::steady_clock::now();
    const std::optional<QString> error = window.Load(path);
    const auto waited = std::chrono::steady_clock::now() - start;
    if (killer.joinable())
        killer.join();
    std::cout << GetParam().name << ": the error after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms";
    if (relay)
        std::cout << ", " << relay->BytesFromTarget() << " bytes of the file's 15 MiB across";
    std::cout << "\n";
    EXPECT_EQ(error, QStringLiteral("Cannot open file ") + QString::fromStdString(path) + QLatin1Char('.'));
    EXPECT_GE(waited, GetParam().notBefore);
    EXPECT_LT(waited, GetParam().before);
    if (relay && GetParam().fault != ShareFault::TricklingForever) {
        // The fault struck in the middle of the file, not before it or after it.
        EXPECT_GE(relay->BytesFromTarget(), StrikeAfter);
        EXPECT_LT(relay->BytesFromTarget(), 15u << 20);
    }

    // The window as it was, and usable: the drive goes on, and a map loads again.
    EXPECT_EQ(faults::StateOf(*window), expected);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(window.Click(window->BtnKrok), std::nullopt);
    EXPECT_EQ(testing_support::RowsOf(window->SGMapa->Grid())[1], "X.A.A..A...X");
    EXPECT_EQ(window.Load(scratch.Path() / "mapa.txt"), std::nullopt);
    EXPECT_TRUE(window->BtnNajitTrasu->Enabled());
    EXPECT_EQ(testing_support::RowsOf(window->SGMapa->Grid())[1], "X..........X");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ShareFaults,
    testing::Values(ShareFaultCase{"killed_in_the_middle_of_the_read", ShareFault::KilledInTheMiddleOfTheRead,
                                   milliseconds(0), 2 * Silence},
                    ShareFaultCase{"silent_in_the_middle_of_the_read", ShareFault::SilentInTheMiddleOfTheRead, Silence,
                                   Silence + Late},
                    ShareFaultCase{"silent_from_the_start", ShareFault::SilentFromTheStart, Silence, Silence + Late},
                    ShareFaultCase{"trickling_forever", ShareFault::TricklingForever, LoadLimit, LoadLimit + Late}),
    [](const testing::TestParamInfo<ShareFaultCase>& param) { return std::string(param.param.name); });

// A server with 1 s round trips: each step of the open, the read, the close and the look at the closed
// file waits for it, which adds up to far more than the silence bound, but the server is never silent
// that long.
TEST(ShareSlowServer, AnsweringSlowlyStillLoads)
{
    ScratchFolder scratch;
    SambaServer server(scratch.Path(), std::vector<std::uint16_t>{FreePort()});
    const ClientHome home(scratch.Path());
    testing_support::WriteFile(server.ReadOnlyFolder() / "mapa.txt", testing_support::WorkedExampleMap);
    Relay slow(server.Port(), Relay::Fault::None, 0, Relay::Pace{milliseconds(1000), 0, milliseconds(0)});

    Window window;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(window.Load(share_testing::ShareUrl(slow.Port(), "soutez/mapa.txt")), std::nullopt);
    const auto waited = std::chrono::steady_clock::now() - start;
    std::cout << "1 s round trips: loaded after " << std::chrono::duration_cast<milliseconds>(waited).count()
              << " ms\n";
    EXPECT_GT(waited, Silence) << "the relay did not slow the load down";
    EXPECT_TRUE(window->BtnNajitTrasu->Enabled());
    EXPECT_EQ(testing_support::RowsOf(window->SGMapa->Grid())[1], "X..........X");
}

namespace {

// Counts the events of one type that a widget receives.
class EventCounter : public QObject {
public:
    EventCounter(QWidget* widget, QEvent::Type type) : QObject(widget), type_(type)
    {
        widget->installEventFilter(this);
    }
    void Reset() { count_ = 0; }
    int Count() const { return count_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count_ += event->type() == type_ ? 1 : 0;
        return false;
    }

private:
    QEvent::Type type_;
    int count_ = 0;
};

// What the window did while a share load kept "Načíst" waiting, seen from timers that run only if the
// window's thread goes on handling events meanwhile.
struct DuringTheLoad {
    bool timerRan = false;
    bool busyCursor = false;
    int paints = 0; // of the window, asked for during the load
};

// Asks the window for a paint, then, a little later, notes what it saw and does `act` (clicks and
// keys that must wait for the load's handler).
void WatchTheLoad(TForm1& form, DuringTheLoad& seen, std::function<void()> act)
{
    auto* counter = new EventCounter(&form, QEvent::Paint);
    QTimer::singleShot(milliseconds(100), &form, [&form, counter] {
        counter->Reset();
        form.update();
    });
    QTimer::singleShot(milliseconds(400), &form, [&seen, counter, act = std::move(act)] {
        seen.timerRan = true;
        seen.busyCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        seen.paints = counter->Count();
        act();
    });
}

} // namespace

// A server that answers nothing: the window goes on painting, shows the busy cursor, and Esc gives the
// load up at once. The click and the key made meanwhile are dropped with the error box, as a blocked
// window drops them.
TEST(ShareWindowAlive, EscGivesUpAStalledLoadAndTheWindowPaintsMeanwhile)
{
    ScratchFolder scratch;
    const ClientHome home(scratch.Path());
    testing_support::WriteFile(scratch.Path() / "mapa.txt", testing_support::WorkedExampleMap);
    testing_support::CurrentDirectory here(scratch.Path());
    Window window;
    ASSERT_EQ(window.Load(scratch.Path() / "mapa.txt"), std::nullopt);
    faults::WindowState expected = faults::StateOf(*window);
    expected.locateEnabled = false;

    SilentServer silent(true);
    const std::string path = share_testing::ShareUrl(silent.Port(), "soutez/mapa01.txt");
    DuringTheLoad seen;
    WatchTheLoad(*window, seen, [&window] {
        QTest::mouseClick(window->BtnNajitTrasu, Qt::LeftButton);
        QTest::mouseClick(window->BtnKrok, Qt::LeftButton);
        QTest::keyClick(window->EdtMapa, Qt::Key_Backspace);
        QTest::keyClick(window->EdtMapa, Qt::Key_Escape);
    });
    const auto start = std::chrono::steady_clock::now();
    const std::optional<QString> error = window.Load(path);
    const auto waited = std::chrono::steady_clock::now() - start;

    EXPECT_TRUE(seen.timerRan);
    EXPECT_TRUE(seen.busyCursor);
    EXPECT_GE(seen.paints, 1);
    EXPECT_EQ(error, QStringLiteral("Cannot open file ") + QString::fromStdString(path) + QLatin1Char('.'));
    EXPECT_LT(waited, Silence) << "the load waited for the silence bound, not for Esc";
    EXPECT_EQ(faults::StateOf(*window), expected);
    EXPECT_EQ(window->EdtMapa->Text(), QString::fromStdString(path));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The window as before, and the next load works.
    EXPECT_EQ(window.Load(scratch.Path() / "mapa.txt"), std::nullopt);
    EXPECT_TRUE(window->BtnNajitTrasu->Enabled());
}

// A slow server: the clicks made while the map comes in wait for the load's handler, then run in order
// on the map it loaded: "Najít trasu", disabled while the load runs, finds the new start, and "Krok"
// drives from there.
TEST(ShareWindowAlive, ClicksDuringASlowLoadRunAfterItInOrder)
{
    ScratchFolder scratch;
    SambaServer server(scratch.Path(), std::vector<std::uint16_t>{FreePort()});
    const ClientHome home(scratch.Path());
    testing_support::WriteFile(server.ReadOnlyFolder() / "mapa.txt", testing_support::WorkedExampleMap);
    Relay slow(server.Port(), Relay::Fault::None, 0, Relay::Pace{milliseconds(200), 0, milliseconds(0)});

    Window window;
    DuringTheLoad seen;
    WatchTheLoad(*window, seen, [&window] {
        QTest::mouseClick(window->BtnNajitTrasu, Qt::LeftButton);
        QTest::mouseClick(window->BtnKrok, Qt::LeftButton);
    });
    EXPECT_EQ(window.Load(share_testing::ShareUrl(slow.Port(), "soutez/mapa.txt")), std::nullopt);
    EXPECT_TRUE(seen.timerRan);
    EXPECT_TRUE(seen.busyCursor);
    EXPECT_GE(seen.paints, 1);
    // Nothing of the clicks has run yet: the handler has only just ended.
    EXPECT_EQ(window->LblX->Caption(), QStringLiteral("X"));
    QTest::qWait(50);
    EXPECT_EQ(window->LblX->Caption(), QStringLiteral("2"));
    EXPECT_EQ(window->LblY->Caption(), QStringLiteral("3"));
    EXPECT_EQ(window.LogLines(), (std::vector<std::string>{testing_support::WorkedExampleLog.front()}));
    EXPECT_EQ(testing_support::RowsOf(window->SGMapa->Grid())[1], "X.A........X");
}
