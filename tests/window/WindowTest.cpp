// The main window driven through its controls, as a user drives it.
#include <QtTest>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionSpinBox>
#include <QTemporaryDir>
#include <QTextCursor>

#include "app/Main.h"
#include "car/CarState.h"
#include "WindowSupport.h"
#include "vcl/Application.h"

using testing_support::CellText;
using testing_support::TraceOnFailure;
using testing_support::WriteFile;

namespace {

const QByteArray WorkedExample = testing_support::WorkedExampleBytes();

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void WindowMatchesItsDesign();
    void Design_data();
    void Design();
    void TabOrderFollowsTheDesign();

    void EnabledAtStart();
    void PathFieldEnablesLoad_data();
    void PathFieldEnablesLoad();
    void LoadEnablesLocatingTheStartOnlyWhenItPasses();

    void CellSize_data();
    void CellSize();

    void BrowseConfirmSetsPathAndCurrentDirectory();
    void BrowseCancelChangesNothing();
    void BrowseConfirmingTheShownPathRaisesNoChange();

    void ErrorBoxAfterAFailedLoad();
    void SaveErrorLeavesTheMoveAndTheStatus();

    void WorkedExampleThroughTheButtons();

private:
    // Clicks `button`, expecting the error box; returns it as the user saw it, after pressing OK.
    struct SeenBox {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttons = 0;
    };
    SeenBox ClickExpectingErrorBox(QWidget* button);
    // Runs the browse button; `act` confirms or cancels the dialog.
    void Browse(std::function<void(QFileDialog*)> act);
    int CountChanges();

    TForm1* form_ = nullptr;
    QString startDirectory_;
    int changes_ = 0;
};

void WindowTest::init()
{
    startDirectory_ = QDir::currentPath();
    car::Car = car::CarState{};
    form_ = new TForm1();
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_));
    // Count the path field's change events while keeping the window's own handler.
    changes_ = 0;
    auto handler = form_->EdtMapa->OnChange;
    form_->EdtMapa->OnChange = [this, handler](vcl::TObject* sender) {
        ++changes_;
        handler(sender);
    };
}

void WindowTest::cleanup()
{
    delete form_;
    form_ = nullptr;
    QDir::setCurrent(startDirectory_);
}

void WindowTest::WindowMatchesItsDesign()
{
    QCOMPARE(form_->Caption(), QStringLiteral("Řídící jednotka trasobotu"));
    QCOMPARE(form_->pos(), QPoint(189, 168));
    QCOMPARE(form_->size(), QSize(1271, 969));
    QCOMPARE(QFontInfo(form_->font()).pixelSize(), 11);
    QCOMPARE(form_->EdtMapa->Text(), QStringLiteral("\\\\" TRASOBOT_SERVER_ADDRESS "\\soutez\\mapa01.txt"));

    const QStringList legend = {
        "Legenda", "X   zakázané políčko", ".   cesta", ":   bezpečná, ale dlouhá cesta",
        "S   start", "C   cíl", "A   místa, kde projel trasobot",
    };
    QCOMPARE(form_->MemoLegenda->toPlainText(), legend.join(QLatin1Char('\n')));
    QCOMPARE(form_->MemoLegenda->Lines().Count(), std::size_t{7});
    QVERIFY(QFontInfo(form_->MemoLegenda->font()).fixedPitch());
    QCOMPARE(QFontInfo(form_->MemoLegenda->font()).pixelSize(), 11);
    // All seven lines fit: the end of the last one lies inside the memo.
    QTextCursor end(form_->MemoLegenda->document());
    end.movePosition(QTextCursor::End);
    QVERIFY(form_->MemoLegenda->cursorRect(end).bottom() < form_->MemoLegenda->viewport()->height());

    const map::Grid& grid = form_->SGMapa->Grid();
    QCOMPARE(grid.ColCount(), 255);
    QCOMPARE(grid.RowCount(), 255);
    QCOMPARE(form_->SGMapa->DefaultColWidth(), 15);
    QCOMPARE(form_->SGMapa->DefaultRowHeight(), 15);
    QCOMPARE(QFontInfo(form_->SGMapa->font()).pixelSize(), 8);
    QCOMPARE(form_->SERozmer->Value(), 15);
    QCOMPARE(form_->SERozmer->Text(), QStringLiteral("15"));
    QVERIFY(!form_->MemoMapa->WordWrap() && !form_->MemoVystup->WordWrap());
    QVERIFY(form_->MemoLegenda->WordWrap());
    QVERIFY(form_->MemoMapa->Lines().Empty() && form_->MemoVystup->Lines().Empty());
}

void WindowTest::Design_data()
{
    QTest::addColumn<QRect>("bounds"); // a label's size follows its caption: only its position counts
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<int>("fontPixels");
    auto row = [](const char* name, QRect bounds, const QString& caption, bool visible, int fontPixels) {
        QTest::newRow(name) << bounds << caption << visible << fontPixels;
    };
    row("Label1", {1008, 8, 0, 0}, "Mapa:", true, 11);
    row("Label2", {1008, 256, 0, 0}, "Rozměr políčka", true, 11);
    row("LblX", {1048, 296, 0, 0}, "X", true, 11);
    row("LblY", {1064, 296, 0, 0}, "Y", true, 11);
    row("Label3", {1008, 296, 0, 0}, "Pozice:", true, 11);
    row("LblCil", {1016, 384, 0, 0}, "", true, 11);
    row("SGMapa", {0, 0, 1001, 969}, "", true, 8);
    row("EdtMapa", {1000, 32, 153, 21}, "\\\\" TRASOBOT_SERVER_ADDRESS "\\soutez\\mapa01.txt", true, 11);
    row("BtnProch", {1160, 32, 105, 25}, "Procházet...", true, 11);
    row("BtnNacist", {1000, 64, 265, 41}, "Načíst", true, 24);
    row("MemoLegenda", {1000, 112, 265, 97}, "", true, 11);
    row("MemoMapa", {1184, 8, 41, 17}, "", false, 11);
    row("BtnNajitTrasu", {1000, 216, 265, 25}, "Najít trasu", true, 17);
    row("SERozmer", {1088, 256, 49, 22}, "15", true, 11);
    row("BtnZmenit", {1152, 256, 113, 25}, "Změnit", true, 11);
    row("MemoVystup", {1136, 8, 41, 17}, "", false, 11);
    row("BtnKrok", {1016, 336, 75, 25}, "Krok", true, 11);
}

void WindowTest::Design()
{
    QFETCH(QRect, bounds);
    QFETCH(QString, caption);
    QFETCH(bool, visible);
    QFETCH(int, fontPixels);
    auto* control = form_->findChild<QWidget*>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(control);
    QCOMPARE(control->pos(), bounds.topLeft());
    if (bounds.width() > 0)
        QCOMPARE(control->size(), bounds.size());
    QCOMPARE(control->isVisibleTo(form_), visible);
    QCOMPARE(QFontInfo(control->font()).pixelSize(), fontPixels);

    QString shown;
    if (auto* label = dynamic_cast<vcl::TLabel*>(control)) {
        shown = label->Caption();
        // A label is never narrower than its caption.
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(shown));
    } else if (auto* button = dynamic_cast<vcl::TButton*>(control)) {
        shown = button->Caption();
    } else if (auto* edit = dynamic_cast<vcl::TEdit*>(control)) {
        shown = edit->Text();
    } else if (auto* spin = dynamic_cast<vcl::TSpinEdit*>(control)) {
        shown = spin->Text();
    }
    QCOMPARE(shown, caption);
}

void WindowTest::TabOrderFollowsTheDesign()
{
    const QList<QWidget*> design = {form_->SGMapa, form_->EdtMapa, form_->BtnProch, form_->BtnNacist,
                                    form_->MemoLegenda, form_->MemoMapa, form_->BtnNajitTrasu, form_->SERozmer,
                                    form_->BtnZmenit, form_->MemoVystup, form_->BtnKrok};
    QList<QWidget*> chain;
    QWidget* widget = form_->SGMapa;
    do {
        if (design.contains(widget) && !chain.contains(widget))
            chain << widget;
        widget = widget->nextInFocusChain();
    } while (widget != form_->SGMapa);
    QCOMPARE(chain, design);
    QCOMPARE(QApplication::focusWidget(), form_->SGMapa);

    // Tab skips what is disabled or hidden: the legend, the hidden memos and, at first, "Najít trasu".
    form_->BtnNacist->setFocus();
    QTest::keyClick(form_->BtnNacist, Qt::Key_Tab);
    QVERIFY(form_->SERozmer->hasFocus());
}

void WindowTest::EnabledAtStart()
{
    QVERIFY(form_->BtnNacist->Enabled());
    QVERIFY(!form_->BtnNajitTrasu->Enabled());
    QVERIFY(form_->BtnProch->Enabled());
    QVERIFY(form_->BtnZmenit->Enabled());
    QVERIFY(form_->BtnKrok->Enabled());
    QVERIFY(!form_->MemoLegenda->Enabled());
    QCOMPARE(form_->LblX->Caption(), QStringLiteral("X"));
    QCOMPARE(form_->LblY->Caption(), QStringLiteral("Y"));
    QCOMPARE(form_->LblCil->Caption(), QString());
    // The design text was set before the handler was attached.
    QCOMPARE(changes_, 0);
}

void WindowTest::PathFieldEnablesLoad_data()
{
    QTest::addColumn<QString>("typed"); // after the whole text was deleted
    QTest::addColumn<bool>("loadEnabled");
    QTest::newRow("emptied") << "" << false;
    QTest::newRow("one character") << "a" << true;
    QTest::newRow("spaces only") << "   " << true;
}

void WindowTest::PathFieldEnablesLoad()
{
    QFETCH(QString, typed);
    QFETCH(bool, loadEnabled);
    QTest::mouseClick(form_->EdtMapa, Qt::LeftButton);
    form_->EdtMapa->selectAll();
    QTest::keyClick(form_->EdtMapa, Qt::Key_Delete);
    QVERIFY(!form_->BtnNacist->Enabled());
    QTest::keyClicks(form_->EdtMapa, typed);
    QCOMPARE(form_->BtnNacist->Enabled(), loadEnabled);
    QCOMPARE(changes_, 1 + typed.size());
}

void WindowTest::LoadEnablesLocatingTheStartOnlyWhenItPasses()
{
    QTemporaryDir folder;
    const QString good = WriteFile(folder, "mapa.txt", WorkedExample);
    const QString badShape = WriteFile(folder, "spatna.txt", "XXX\r\nXX\r\n");

    form_->EdtMapa->SetText(good);
    QTest::mouseClick(form_->BtnNacist, Qt::LeftButton);
    QVERIFY(form_->BtnNajitTrasu->Enabled());
    QCOMPARE(form_->SGMapa->Grid().ColCount(), 12);
    QCOMPARE(form_->SGMapa->Grid().RowCount(), 5);

    // A file that fails the check is refused silently and leaves the map on screen.
    form_->EdtMapa->SetText(badShape);
    QTest::mouseClick(form_->BtnNacist, Qt::LeftButton);
    QVERIFY(!form_->BtnNajitTrasu->Enabled());
    QCOMPARE(form_->SGMapa->Grid().ColCount(), 12);
    QCOMPARE(CellText(*form_, 1, 2), QStringLiteral("S"));
    QCOMPARE(form_->MemoMapa->Lines().Count(), std::size_t{2});

    form_->EdtMapa->SetText(good);
    QTest::mouseClick(form_->BtnNacist, Qt::LeftButton);
    QVERIFY(form_->BtnNajitTrasu->Enabled());
    // A file that cannot be opened: the error box, then "Najít trasu" disabled and the map unchanged.
    form_->EdtMapa->SetText(folder.filePath("chybi.txt"));
    const SeenBox box = ClickExpectingErrorBox(form_->BtnNacist);
    QVERIFY(box.text.startsWith(QStringLiteral("Cannot open file ")));
    QVERIFY(!form_->BtnNajitTrasu->Enabled());
    QCOMPARE(form_->SGMapa->Grid().ColCount(), 12);
    QCOMPARE(form_->MemoMapa->Lines().Count(), std::size_t{5});
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void WindowTest::CellSize_data()
{
    // Steps, separated by ';': "type:<keys>" typed over the selected text, "paste:<text>" pasted over
    // it, "up"/"down" arrow keys, "spin-up" a click on the upper spin button. Then "Změnit" is clicked.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("cellSize");
    QTest::newRow("typed 25") << "type:25" << "20" << 20;
    QTest::newRow("typed 5") << "type:5" << "13" << 13;
    QTest::newRow("typed 17") << "type:17" << "17" << 17;
    QTest::newRow("typed -3") << "type:-3" << "13" << 13;
    QTest::newRow("pasted non-number") << "paste:abc" << "abc" << 13;
    QTest::newRow("pasted number out of range") << "paste:999" << "20" << 20;
    QTest::newRow("typed letters refused") << "type:1x8 " << "18" << 18;
    QTest::newRow("typed decimal separator kept") << "type:1" + QLocale().decimalPoint() + "5" << "1" + QLocale().decimalPoint() + "5" << 13;
    QTest::newRow("up at 20") << "type:20;up" << "20" << 20;
    QTest::newRow("down at 13") << "type:13;down" << "13" << 13;
    QTest::newRow("up from 15") << "up" << "16" << 16;
    QTest::newRow("up from 25 typed") << "type:25;up" << "20" << 20;
    QTest::newRow("down from a non-number") << "paste:abc;down" << "13" << 13;
    QTest::newRow("spin button") << "spin-up;spin-up" << "17" << 17;
}

void WindowTest::CellSize()
{
    QFETCH(QString, steps);
    QFETCH(QString, shown);
    QFETCH(int, cellSize);
    vcl::TSpinEdit* spin = form_->SERozmer;
    QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(5, spin->height() / 2));
    QVERIFY(spin->hasFocus());
    for (const QString& step : steps.split(QLatin1Char(';'))) {
        if (step.startsWith(QStringLiteral("type:"))) {
            QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(spin, step.mid(5));
        } else if (step.startsWith(QStringLiteral("paste:"))) {
            QGuiApplication::clipboard()->setText(step.mid(6));
            QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(spin, Qt::Key_V, Qt::ControlModifier);
        } else if (step == QStringLiteral("up")) {
            QTest::keyClick(spin, Qt::Key_Up);
        } else if (step == QStringLiteral("down")) {
            QTest::keyClick(spin, Qt::Key_Down);
        } else if (step == QStringLiteral("spin-up")) {
            QStyleOptionSpinBox option;
            option.initFrom(spin);
            option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame
                               | QStyle::SC_SpinBoxEditField;
            option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
            option.buttonSymbols = spin->buttonSymbols();
            const QRect up = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, spin);
            QTest::mouseClick(spin, Qt::LeftButton, {}, up.center());
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
    QTest::mouseClick(form_->BtnZmenit, Qt::LeftButton);
    QVERIFY(!spin->hasFocus());
    QCOMPARE(spin->Text(), shown);
    QCOMPARE(form_->SGMapa->DefaultColWidth(), cellSize);
    QCOMPARE(form_->SGMapa->DefaultRowHeight(), cellSize);
}

void WindowTest::Browse(std::function<void(QFileDialog*)> act)
{
    bool seen = false;
    WhenModal<QFileDialog>(std::move(act), &seen);
    QTest::mouseClick(form_->BtnProch, Qt::LeftButton);
    QVERIFY2(seen, "no file dialog");
}

void WindowTest::BrowseConfirmSetsPathAndCurrentDirectory()
{
    QTemporaryDir folder;
    const QString map = QFileInfo(WriteFile(folder, "mapa.txt", WorkedExample)).canonicalFilePath();
    const QString other = QFileInfo(WriteFile(folder, "jina.txt", WorkedExample)).canonicalFilePath();
    form_->EdtMapa->SetText(QString());
    QVERIFY(!form_->BtnNacist->Enabled());
    changes_ = 0;

    QString openedOn = QStringLiteral("<not opened>");
    Browse([&](QFileDialog* dialog) {
        openedOn = dialog->selectedFiles().value(0);
        dialog->selectFile(map);
        static_cast<QDialog*>(dialog)->accept();
    });
    QCOMPARE(form_->EdtMapa->Text(), map);
    QCOMPARE(changes_, 1);
    QVERIFY(form_->BtnNacist->Enabled());
    QCOMPARE(QDir::currentPath(), QFileInfo(map).absolutePath());
    // Browsing loads nothing.
    QVERIFY(form_->MemoMapa->Lines().Empty());
    QCOMPARE(form_->SGMapa->Grid().ColCount(), 255);

    // The next time the dialog opens on the file confirmed last.
    QDir::setCurrent(startDirectory_);
    Browse([&](QFileDialog* dialog) {
        openedOn = dialog->selectedFiles().value(0);
        dialog->selectFile(other);
        static_cast<QDialog*>(dialog)->accept();
    });
    QCOMPARE(QFileInfo(openedOn).canonicalFilePath(), map);
    QCOMPARE(form_->EdtMapa->Text(), other);
    QCOMPARE(QDir::currentPath(), QFileInfo(other).absolutePath());
}

void WindowTest::BrowseCancelChangesNothing()
{
    const QString design = form_->EdtMapa->Text();
    Browse([](QFileDialog* dialog) { dialog->reject(); });
    QCOMPARE(form_->EdtMapa->Text(), design);
    QCOMPARE(changes_, 0);
    QCOMPARE(QDir::currentPath(), startDirectory_);

    // Also after the path was typed by hand, and after it was emptied.
    QTest::mouseClick(form_->EdtMapa, Qt::LeftButton);
    form_->EdtMapa->selectAll();
    QTest::keyClicks(form_->EdtMapa, QStringLiteral("rucni.txt"));
    changes_ = 0;
    Browse([](QFileDialog* dialog) { dialog->reject(); });
    QCOMPARE(form_->EdtMapa->Text(), QStringLiteral("rucni.txt"));
    QCOMPARE(changes_, 0);
    QVERIFY(form_->BtnNacist->Enabled());

    form_->EdtMapa->SetText(QString());
    changes_ = 0;
    Browse([](QFileDialog* dialog) { dialog->reject(); });
    QCOMPARE(form_->EdtMapa->Text(), QString());
    QVERIFY(!form_->BtnNacist->Enabled());
    QCOMPARE(changes_, 0);
}

void WindowTest::BrowseConfirmingTheShownPathRaisesNoChange()
{
    QTemporaryDir folder;
    const QString map = QFileInfo(WriteFile(folder, "mapa.txt", WorkedExample)).canonicalFilePath();
    Browse([&](QFileDialog* dialog) {
        dialog->selectFile(map);
        static_cast<QDialog*>(dialog)->accept();
    });
    QCOMPARE(changes_, 1);
    Browse([&](QFileDialog* dialog) {
        dialog->selectFile(map);
        static_cast<QDialog*>(dialog)->accept();
    });
    QCOMPARE(form_->EdtMapa->Text(), map);
    QCOMPARE(changes_, 1);
}

WindowTest::SeenBox WindowTest::ClickExpectingErrorBox(QWidget* button)
{
    SeenBox box;
    bool seen = false;
    WhenModal<QMessageBox>(
        [&box](QMessageBox* shown) {
            box.title = shown->windowTitle();
            box.text = shown->text();
            box.icon = shown->icon();
            box.buttons = static_cast<int>(shown->buttons().size());
            if (QAbstractButton* ok = shown->button(QMessageBox::Ok))
                QTest::mouseClick(ok, Qt::LeftButton);
            else
                shown->reject();
        },
        &seen);
    QTest::mouseClick(button, Qt::LeftButton);
    if (!seen)
        qWarning("no error box");
    return box;
}

void WindowTest::ErrorBoxAfterAFailedLoad()
{
    QTemporaryDir folder;
    const QString map = WriteFile(folder, "mapa.txt", WorkedExample);
    form_->EdtMapa->SetText(map);
    QTest::mouseClick(form_->BtnNacist, Qt::LeftButton);
    QVERIFY(form_->BtnNajitTrasu->Enabled());

    // A path ending in a letter: the box adds the full stop.
    const QString missing = folder.filePath(QStringLiteral("chybí"));
    form_->EdtMapa->SetText(missing);
    const SeenBox box = ClickExpectingErrorBox(form_->BtnNacist);
    QCOMPARE(box.title, QStringLiteral("tst_window"));
    QCOMPARE(box.title, vcl::Application->Title());
    QCOMPARE(box.text, QStringLiteral("Cannot open file ") + missing + QLatin1Char('.'));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, 1);
    QVERIFY(!form_->BtnNajitTrasu->Enabled());
    QCOMPARE(form_->SGMapa->Grid().ColCount(), 12);

    // The window goes on: the next load works, and so does the rest.
    form_->EdtMapa->SetText(map);
    QTest::mouseClick(form_->BtnNacist, Qt::LeftButton);
    QVERIFY(form_->BtnNajitTrasu->Enabled());
    QTest::mouseClick(form_->BtnNajitTrasu, Qt::LeftButton);
    QCOMPARE(form_->LblX->Caption(), QStringLiteral("2"));
}

void WindowTest::SaveErrorLeavesTheMoveAndTheStatus()
{
    QTemporaryDir folder;
    form_->EdtMapa->SetText(WriteFile(folder, "mapa.txt", WorkedExample));
    QTest::mouseClick(form_->BtnNacist, Qt::LeftButton);
    QTest::mouseClick(form_->BtnNajitTrasu, Qt::LeftButton);
    for (int move = 0; move < 3; ++move)
        QTest::mouseClick(form_->BtnKrok, Qt::LeftButton);

    // The current directory vanishes before the goal: the log cannot be written.
    QTemporaryDir gone;
    QVERIFY(QDir::setCurrent(gone.path()));
    QVERIFY(gone.remove());
    const SeenBox box = ClickExpectingErrorBox(form_->BtnKrok);
    QCOMPARE(box.text, QStringLiteral("Cannot create file vystup.txt."));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(form_->LblCil->Caption(), QStringLiteral("Trasobot je v cíli!"));
    QCOMPARE(car::Car.CarX, 12);
    QCOMPARE(car::Car.CarY, 3);
    QCOMPARE(form_->MemoVystup->Lines().Count(), std::size_t{4});
}

void WindowTest::WorkedExampleThroughTheButtons()
{
    QTemporaryDir folder;
    const QString map = QFileInfo(WriteFile(folder, "mapa.txt", WorkedExample)).canonicalFilePath();
    // Browsing makes the map's folder the current directory, which is where the log lands.
    Browse([&](QFileDialog* dialog) {
        dialog->selectFile(map);
        static_cast<QDialog*>(dialog)->accept();
    });
    const QString log = QDir(QFileInfo(map).absolutePath()).filePath(QStringLiteral("vystup.txt"));
    QTest::mouseClick(form_->BtnNacist, Qt::LeftButton);
    QTest::mouseClick(form_->BtnNajitTrasu, Qt::LeftButton);
    QCOMPARE(form_->LblX->Caption(), QStringLiteral("2"));
    QCOMPARE(form_->LblY->Caption(), QStringLiteral("3"));
    QCOMPARE(form_->LblCil->Caption(), QString());

    struct Move {
        int col, row; // the cell the move marks, in grid indices
    };
    for (const Move move : {Move{2, 1}, Move{4, 1}, Move{7, 1}}) {
        const TraceOnFailure trace(QStringLiteral("the move to cell (%1, %2)").arg(move.col).arg(move.row));
        QTest::mouseClick(form_->BtnKrok, Qt::LeftButton);
        QCOMPARE(form_->LblCil->Caption(), QStringLiteral("Trasobot je na trase."));
        QCOMPARE(CellText(*form_, move.col, move.row), QStringLiteral("A"));
        QVERIFY(!QFile::exists(log));
    }
    QTest::mouseClick(form_->BtnKrok, Qt::LeftButton);
    QCOMPARE(form_->LblCil->Caption(), QStringLiteral("Trasobot je v cíli!"));
    QVERIFY(form_->LblCil->width() >= form_->LblCil->fontMetrics().horizontalAdvance(form_->LblCil->Caption()));
    QCOMPARE(CellText(*form_, 11, 2), QStringLiteral("C"));
    QCOMPARE(ReadFile(log), QByteArray("1,1\r\n1,-1\r\n1,0\r\n1,-1\r\n"));
    // The start captions show the start, not where the vehicle went.
    QCOMPARE(form_->LblX->Caption(), QStringLiteral("2"));

    // Loading the same map again wipes the track.
    QTest::mouseClick(form_->BtnNacist, Qt::LeftButton);
    QCOMPARE(CellText(*form_, 2, 1), QStringLiteral("."));
}

int main(int argc, char** argv)
{
    vcl::TApplication application(argc, argv);
    WindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WindowTest.moc"
