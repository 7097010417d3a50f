// The error box for a message far longer than a screen line, met as a user meets it: a long path typed
// into the path field and loaded. The box must stay on a laptop's screen with every character of the
// message readable in it.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "FaultSupport.h"
#include "WindowSupport.h"

namespace {

struct LongPath {
    const char* name;
    std::string path;
    friend void PrintTo(const LongPath& path, std::ostream* out) { *out << path.name; }
};

std::string Folders(std::size_t length)
{
    std::string path;
    while (path.size() < length)
        path += "/slozka-" + std::to_string(path.size());
    return path + "/mapa.txt";
}

const LongPath LongPaths[] = {
    {"many_folders", Folders(4200)},
    {"one_long_name", "/" + std::string(4100, 'm') + ".txt"},
    {"spaces", "/tmp/" + std::string(4100, ' ') + "mapa.txt"},
};

// Where the box shows its message: the label, and whether all of it can be brought into view.
struct Shown {
    QRect box;
    QRect okButton;
    QString labelText;
    bool wholeTextReachable = false;
};

// A label shows all of its text when it is as large as the text needs, inside the box or inside a scroll
// area of the box that can scroll to every part of it.
bool WholeTextReachable(QMessageBox& box, QLabel& label)
{
    const QRect needed = QFontMetrics(label.font())
                             .boundingRect(QRect(0, 0, label.width(), INT_MAX / 4), Qt::TextWordWrap, label.text());
    if (label.width() < needed.width() || label.height() < needed.height())
        return false;
    for (QWidget* scroll = label.parentWidget(); scroll && scroll != &box; scroll = scroll->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(scroll)) {
            const QSize view = area->viewport()->size();
            return area->verticalScrollBar()->maximum() >= label.height() - view.height() &&
                   area->horizontalScrollBar()->maximum() >= label.width() - view.width() &&
                   box.rect().contains(QRect(area->mapTo(&box, QPoint(0, 0)), area->size()));
        }
    }
    return box.rect().contains(QRect(label.mapTo(&box, QPoint(0, 0)), label.size()));
}

class LongMessages : public testing::TestWithParam<LongPath> {};

} // namespace

TEST_P(LongMessages, StayOnScreenAndWholeInTheErrorBox)
{
    const std::string& path = GetParam().path;
    ASSERT_GT(path.size(), 4000u);
    const QString message = QStringLiteral("Cannot open file ") + QString::fromStdString(path) + QLatin1Char('.');
    faults::Window window;
    const QRect available = window->screen()->availableGeometry();
    ASSERT_EQ(available.size(), QSize(1366, 768)) << "the test runs on a laptop's screen";

    Shown shown;
    bool came = false;
    WhenModal<QMessageBox>(
        [&](QMessageBox* box) {
            shown.box = box->frameGeometry();
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            if (ok)
                shown.okButton = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
            for (QLabel* label : box->findChildren<QLabel*>()) {
                if (label->isVisibleTo(box) && label->text() == box->text()) {
                    shown.labelText = label->text();
                    shown.wholeTextReachable = WholeTextReachable(*box, *label);
                }
            }
            EXPECT_EQ(box->text(), message);
            if (ok)
                QTest::mouseClick(ok, Qt::LeftButton);
            else
                box->reject();
        },
        &came);
    window->EdtMapa->SetText(QString::fromStdString(path));
    QTest::mouseClick(window->BtnNacist, Qt::LeftButton);

    ASSERT_TRUE(came) << "no error box came";
    EXPECT_TRUE(available.contains(shown.box))
        << "box " << shown.box.x() << "," << shown.box.y() << " " << shown.box.width() << " x " << shown.box.height();
    EXPECT_TRUE(available.contains(shown.okButton));
    EXPECT_EQ(shown.labelText, message);
    EXPECT_TRUE(shown.wholeTextReachable);
}

INSTANTIATE_TEST_SUITE_P(Faults, LongMessages, testing::ValuesIn(LongPaths),
                         [](const testing::TestParamInfo<LongPath>& param) { return std::string(param.param.name); });
