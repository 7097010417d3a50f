// Loading what is no map, or cannot be read, through the window's "Načíst": each must end in its one
// outcome, and the map on screen, its track marks, the vehicle and the log must stay as they were,
// with the drive going on from there.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include <QApplication>

#include "FaultSupport.h"
#include "TestSupport.h"
#include "map/MapReader.h"

namespace fs = std::filesystem;
using faults::Window;

namespace {

const char* const OtherMap = "XXX\r\nXSX\r\nXCX\r\n";

struct LoadFault {
    const char* name;
    // Makes what the path field will name, in `folder`; returns the path as the user types it.
    std::function<std::string(const fs::path& folder)> prepare;
    // The error box's text, or nullopt for a file refused without a word.
    std::function<std::optional<QString>(const std::string& path)> message;
    // Done once the path is in the field, before "Načíst" is clicked.
    std::function<void(const std::string& path)> afterChoosing = [](const std::string&) {};
    bool asOrdinaryUser = false;
    friend void PrintTo(const LoadFault& fault, std::ostream* out) { *out << fault.name; }
};

std::optional<QString> CannotOpen(const std::string& path)
{
    return QStringLiteral("Cannot open file ") + QString::fromStdString(path) + QLatin1Char('.');
}
std::optional<QString> TooLarge(const std::string&) { return QStringLiteral("Text exceeds memo capacity."); }
std::optional<QString> Refused(const std::string&) { return std::nullopt; }

std::string RandomBytes(std::size_t size, unsigned seed, int lowest)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(lowest, 255);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(byte(random));
    return bytes;
}

const LoadFault Faults[] = {
    {"deleted_after_it_was_chosen",
     [](const fs::path& folder) {
         testing_support::WriteFile(folder / "zvolena.txt", OtherMap);
         return (folder / "zvolena.txt").string();
     },
     CannotOpen, [](const std::string& path) { fs::remove(path); }},
    {"unreadable",
     [](const fs::path& folder) {
         testing_support::WriteFile(folder / "tajna.txt", OtherMap);
         ::chmod((folder / "tajna.txt").c_str(), 0000);
         return (folder / "tajna.txt").string();
     },
     CannotOpen, [](const std::string&) {}, true},
    // 32 MiB of map text, then a hole up to 1 GiB: far more text than a memo takes.
    {"one_gibibyte",
     [](const fs::path& folder) {
         std::string line(4094, '.');
         line += "\r\n";
         std::string text;
         while (text.size() < (32u << 20))
             text += line;
         testing_support::WriteFile(folder / "obri.txt", text);
         fs::resize_file(folder / "obri.txt", std::uintmax_t{1} << 30);
         return (folder / "obri.txt").string();
     },
     TooLarge},
    {"dev_zero", [](const fs::path&) { return std::string("/dev/zero"); }, CannotOpen},
    {"dev_urandom", [](const fs::path&) { return std::string("/dev/urandom"); }, CannotOpen},
    {"fifo",
     [](const fs::path& folder) {
         ::mkfifo((folder / "roura").c_str(), 0666);
         return (folder / "roura").string();
     },
     CannotOpen},
    {"directory", [](const fs::path& folder) { return folder.string(); }, CannotOpen},
    // Any byte value: the text ends at the first NUL, and its lines differ in length.
    {"random_binary",
     [](const fs::path& folder) {
         testing_support::WriteFile(folder / "nahodna.bin", RandomBytes(64u << 10, 6, 0));
         return (folder / "nahodna.bin").string();
     },
     Refused},
    {"random_binary_without_nul",
     [](const fs::path& folder) {
         testing_support::WriteFile(folder / "nahodna2.bin", RandomBytes(1u << 20, 7, 1));
         return (folder / "nahodna2.bin").string();
     },
     Refused},
};

long PeakResidentKiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class LoadFaults : public testing::TestWithParam<LoadFault> {};

} // namespace

TEST_P(LoadFaults, KeepTheMapItsMarksAndTheDrive)
{
    const LoadFault& fault = GetParam();
    testing_support::TemporaryFolder root;
    ::chmod(root.Path().c_str(), 0755);
    const fs::path map = root.Write("mapa.txt", testing_support::WorkedExampleMap);
    fs::create_directory(root.Path() / "prace");
    ::chmod((root.Path() / "prace").c_str(), 0777);
    testing_support::CurrentDirectory here(root.Path() / "prace");

    Window window;
    ASSERT_EQ(window.Load(map), std::nullopt);
    ASSERT_EQ(window.LocateAndStep(2), std::nullopt);
    faults::WindowState expected = faults::StateOf(*window);
    ASSERT_EQ(expected.cells[1], "X.A.A......X");
    expected.locateEnabled = false;

    const std::string path = fault.prepare(root.Path());
    window->EdtMapa->SetText(QString::fromStdString(path));
    fault.afterChoosing(path);

    auto load = [&, expected]() mutable {
        const long long readBefore = faults::BytesReadByThisProcess();
        const long peakBefore = PeakResidentKiB();
        const std::optional<QString> message = fault.message(path);
        EXPECT_EQ(window.Click(window->BtnNacist), message);
        // A file that was read but refused is the file read last.
        if (!message)
            expected.mapLines = testing_support::LinesOf(map::ReadMapFile(path));
        // Nothing is read far beyond the capacity and nothing large is kept.
        EXPECT_LT(faults::BytesReadByThisProcess() - readBefore, static_cast<long long>(map::TextCapacity + (8u << 20)));
        EXPECT_LT(PeakResidentKiB() - peakBefore, 256L << 10);
        EXPECT_EQ(faults::StateOf(*window), expected);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);

        // The drive goes on where it was: the third move, then the goal with the whole log saved.
        EXPECT_EQ(window.Click(window->BtnKrok), std::nullopt);
        EXPECT_EQ(window->LblCil->Caption(), QStringLiteral("Trasobot je na trase."));
        EXPECT_EQ(testing_support::RowsOf(window->SGMapa->Grid())[1], "X.A.A..A...X");
        EXPECT_EQ(window.Click(window->BtnKrok), std::nullopt);
        EXPECT_EQ(window->LblCil->Caption(), QStringLiteral("Trasobot je v cíli!"));
        EXPECT_EQ(testing_support::ReadWholeFile("vystup.txt"),
                  testing_support::CrLfLines(testing_support::WorkedExampleLog));
    };
    if (fault.asOrdinaryUser) {
        EXPECT_EQ(faults::InChildChecked([&] {
                      ASSERT_TRUE(testing_support::BecomeOrdinaryUser());
                      load();
                  }),
                  0)
            << "the checks above, made in the child process, failed";
    } else {
        load();
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, LoadFaults, testing::ValuesIn(Faults),
                         [](const testing::TestParamInfo<LoadFault>& param) { return std::string(param.param.name); });
