#pragma once
// What the fault tests share: the main window driven through its buttons, the error box read and
// closed as a user would, and a picture of everything a fault must leave as it was.
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <QString>

#include "TestSupport.h"
#include "app/Main.h"
#include "car/CarState.h"

namespace faults {

// A fresh main window, shown, with the vehicle at rest at (0, 0) as at program start.
class Window {
public:
    Window();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    TForm1& operator*() const { return *form_; }
    TForm1* operator->() const { return form_; }

    // Types `path` into the path field and clicks "Načíst"; the error box's text when one came.
    std::optional<QString> Load(const std::filesystem::path& path);
    // Clicks the button; the error box's text when one came (it is closed with OK).
    std::optional<QString> Click(QWidget* button);
    // "Najít trasu", then "Krok" `steps` times; stops at the first error box and returns its text.
    std::optional<QString> LocateAndStep(int steps);

    // The drive log as the window holds it.
    std::vector<std::string> LogLines() const;

private:
    TForm1* form_;
};

// What the user sees of the map and the drive, and what the program holds behind it.
struct WindowState {
    std::vector<std::string> cells; // row by row, a never written cell as '_'
    int colCount = 0;
    int rowCount = 0;
    std::vector<std::string> mapLines;
    std::vector<std::string> log;
    car::CarState car;
    QString status;
    QString startX;
    QString startY;
    bool locateEnabled = false;
    friend bool operator==(const WindowState&, const WindowState&) = default;
};
WindowState StateOf(const TForm1& form);
void PrintTo(const WindowState& state, std::ostream* out);

// The bytes this process has read through read(2) and friends so far.
long long BytesReadByThisProcess();
// Bytes of the heap in use now (the sanitizer's count when it owns the heap).
std::size_t HeapInUse();

// Runs `body` in a child process and returns its exit code: 0 when none of its checks failed. A child
// may change its user, its mounts or its limits without touching the test that started it.
int InChildChecked(const std::function<void()>& body);

} // namespace faults
