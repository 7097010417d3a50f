// A long competition day on one large map: 100,000 clicks of "Krok", the start located again after
// every goal and every stop, and the map loaded afresh whenever the vehicle cannot leave its start.
// The heap must stay flat apart from the drive log's own growth, and the file written at every goal
// must hold every line the window holds, the earlier goals' files included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>

#include <QCoreApplication>

#include "FaultSupport.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using faults::Window;

namespace {

constexpr int Steps = 100000;
// The heap is measured from here on, once every structure of the window has reached its working size.
constexpr int WarmUpSteps = 10000;
constexpr int Cols = 1000;
constexpr int Rows = 255;

// Open country with walls, long paths and goals scattered over it, and the start in the middle.
std::string LargeMap()
{
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> perTenThousand(0, 9999);
    std::string text;
    for (int row = 0; row < Rows; ++row) {
        for (int col = 0; col < Cols; ++col) {
            const int p = perTenThousand(random);
            char c = '.';
            if (row == Rows / 2 && col == Cols / 2)
                c = 'S';
            else if (p < 1200)
                c = 'X';
            else if (p < 2200)
                c = ':';
            else if (p < 2203)
                c = 'C';
            text += c;
        }
        text += "\r\n";
    }
    return text;
}

const std::set<std::string> LogLineForms = {"1,1", "1,0", "1,-1", "0,1", "0,0", "0,-1", "-1,1", "-1,0", "-1,-1"};

} // namespace

TEST(Soak, HundredThousandStepsKeepTheHeapFlatAndEveryGoalsFileWhole)
{
    testing_support::TemporaryFolder folder;
    const fs::path map = folder.Write("mapa.txt", LargeMap());
    testing_support::CurrentDirectory here(folder.Path());

    Window window;
    ASSERT_EQ(window.Load(map), std::nullopt);
    ASSERT_EQ(window.Click(window->BtnNajitTrasu), std::nullopt);
    const map::TextLines& log = window->MemoVystup->Lines();

    int goals = 0;
    int stops = 0;
    int loads = 1;
    bool atStart = true;
    std::string lastFile; // the file as the previous goal left it
    std::size_t heapAfterWarmUp = 0;
    std::size_t logBytesAfterWarmUp = 0;
    std::string heapSamples; // KiB, every 10,000 steps
    for (int step = 1; step <= Steps; ++step) {
        const std::size_t linesBefore = log.Count();
        ASSERT_EQ(window.Click(window->BtnKrok), std::nullopt) << "step " << step;
        // On this map every step moves, reaches the goal or stops: one line each, of the nine forms.
        ASSERT_EQ(log.Count(), linesBefore + 1) << "step " << step;
        ASSERT_EQ(LogLineForms.count(std::string(log.Line(linesBefore))), 1u) << "step " << step;

        const QString status = window->LblCil->Caption();
        if (status == QStringLiteral("Trasobot je v cíli!")) {
            ++goals;
            // The new file is the previous one and then exactly the lines since, each ended by CR LF.
            const std::string file = testing_support::ReadWholeFile("vystup.txt");
            ASSERT_EQ(file.compare(0, lastFile.size(), lastFile), 0) << "goal " << goals << ": earlier lines lost";
            std::string added;
            for (std::size_t i = std::count(lastFile.begin(), lastFile.end(), '\n'); i < log.Count(); ++i)
                added.append(log.Line(i)).append("\r\n");
            ASSERT_EQ(file.substr(lastFile.size()), added) << "goal " << goals;
            lastFile = file;
            ASSERT_EQ(window.Click(window->BtnNajitTrasu), std::nullopt);
            atStart = true;
        } else if (status == QStringLiteral("Srážkopředpokládač zastavil trasobot.")) {
            ++stops;
            if (atStart) {
                // Hemmed in at the start by the track of earlier drives: a fresh copy of the map.
                ASSERT_EQ(window.Click(window->BtnNacist), std::nullopt);
                ++loads;
            }
            ASSERT_EQ(window.Click(window->BtnNajitTrasu), std::nullopt);
            atStart = true;
        } else {
            ASSERT_EQ(status, QStringLiteral("Trasobot je na trase.")) << "step " << step;
            atStart = false;
        }
        // Let the window paint now and then, as it does between a user's clicks.
        if (step % 500 == 0)
            QCoreApplication::processEvents();
        if (step == WarmUpSteps) {
            heapAfterWarmUp = faults::HeapInUse();
            logBytesAfterWarmUp = log.TextSize() + 2 * log.Count();
        }
        if (step % 10000 == 0)
            heapSamples += " " + std::to_string(faults::HeapInUse() / 1024);
    }
    QCoreApplication::processEvents();
    const std::size_t heapAtEnd = faults::HeapInUse();
    const std::size_t logGrowth = log.TextSize() + 2 * log.Count() - logBytesAfterWarmUp;
    const long long heapGrowth = static_cast<long long>(heapAtEnd) - static_cast<long long>(heapAfterWarmUp);
    std::printf("soak: %d steps, %d goals, %d stops, %d loads, %zu log lines; heap %zu -> %zu bytes (%+lld), "
                "log text +%zu bytes\n",
                Steps, goals, stops, loads, log.Count(), heapAfterWarmUp, heapAtEnd, heapGrowth, logGrowth);
    std::printf("soak: heap in KiB every 10,000 steps:%s\n", heapSamples.c_str());

    // The log's own growth, with room for its containers doubling (and for this test's copy of the
    // last file), and a little for the rest.
    EXPECT_LT(heapGrowth, static_cast<long long>(3 * logGrowth + (4u << 20)));
    EXPECT_GT(goals, 100);
}
