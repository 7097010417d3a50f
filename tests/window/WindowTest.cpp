// The main window driven through its controls, as a user drives it.
#include <QtTest>

#include <QAccessible>

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionSpinBox>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTreeView>

#include "WindowSupport.h"
#include "app/Main.h"
#include "car/CarState.h"
#include "vcl/Application.h"
#include "vcl/Colors.h"

using testing_support::CellText;
using testing_support::TraceOnFailure;
using testing_support::WriteFile;

namespace {

// Drives the main window with simulated clicks, key presses and modal dialogs, and compares its
// controls, the global car state and the written log with fixed expectations. Every test function
// and data row gets a new window from init and loses it in cleanup, so what could leak between
// them is process-wide: the current directory, car::Car and the clipboard. A click that opens a
// modal dialog returns only once the dialog is closed, so the helpers arm the answer before they
// click. main chooses the platform and its screens before the application object exists, because
// the screen tests look screens up by name.
const QByteArray WorkedExample = testing_support::WorkedExampleBytes();

// A file that cannot be opened reads as "<missing>", so a failed comparison tells an absent log
// from an empty one.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A label's caption as it reads on screen: a marking "&" is not shown, "&&" shows as one.
QString ShownCaption(const vcl::TLabel& label)
{
    // QLabel treats "&" as a shortcut mark only while it has a buddy; without one the caption is
    // painted as it stands.
    if (!label.buddy())
        return label.Caption();
    // With a buddy, "&" is skipped and the character after it is copied unseen: "&Mapa:" gives
    // "Mapa:" and "a&&b" gives "a&b". The index is advanced inside the condition, so a lone "&" at
    // the very end leaves the loop instead of reading past the caption.
    QString shown;
    const QString caption = label.Caption();
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && ++i == caption.size())
            break;
        shown += caption[i];
    }
    return shown;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table for the slot
// of the same name without that ending. init and cleanup run around each row, not just around each
// function, so no row can rely on what the row before it did to the window.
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

    void EnterOnAFocusedButtonClicksOncePerPress_data();
    void EnterOnAFocusedButtonClicksOncePerPress();
    void KeysAndClicksRunInTheOrderTheyCame();
    void EnterOnBrowseOpensTheDialogOnceAndLeavesTheButtonUp();
    void CellSizeIsClampedOnlyWhenAnotherControlTakesTheFocus();
    void EnterInThePathFieldLoadsAsAClickDoes();
    void PositionCaptionsStayApart_data();
    void PositionCaptionsStayApart();
    void StartInTheFarCornerOfTheLargestMapIsReadable();
    void QtsOwnDialogAndMenusSpeakCzech();
    void BrowseDialogShowsNoEnglishWord();
    void LegendTextIsReadable();
    void ScreenReadersNameEveryControl_data();
    void ScreenReadersNameEveryControl();
    void ScreenReadersHearWhatTheLabelsShow();
    void CaptionsLeadToTheirFields();
    void WindowFitsTheScreenItOpensOn_data();
    void WindowFitsTheScreenItOpensOn();

private:
    // Clicks `button`, expecting the error box; returns it as the user saw it, after pressing OK.
    struct SeenBox {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // How many buttons the box offered, not a set of button flags. The defaults of this struct
        // are what a caller gets when no box came up, so its comparisons then fail.
        int buttons = 0;
    };
    SeenBox ClickExpectingErrorBox(QWidget* button);
    // Runs the browse button; `act` confirms or cancels the dialog.
    void Browse(std::function<void(QFileDialog*)> act);
    int CountChanges();
    // Loads the worked example and locates its start.
    void LoadAndLocate(const QTemporaryDir& folder);
    // From now on, the name of every button whose click handler runs goes into clicks_.
    void RecordClicks();

    // Owned by the fixture: created in init and deleted in cleanup. Pointers to its controls must
    // not be kept from one test to the next.
    TForm1* form_ = nullptr;
    // The current directory as each test found it. cleanup goes back to it, and tests use it to
    // undo a change of directory halfway through.
    QString startDirectory_;
    // Counts the path field's change events since init or since a test last set it to zero. Tests
    // reset it after their preparations, because SetText and typing in those raise events too.
    int changes_ = 0;
    // Object names of the clicked buttons in the order their handlers started. It stays empty
    // until RecordClicks has wrapped the handlers.
    QStringList clicks_;
};

// Starts each test from the same state: a fresh car, a fresh window that is active, and a change
// counter at zero. The counter is attached after the window is built, so nothing the constructor
// does is counted.
void WindowTest::init()
{
    startDirectory_ = QDir::currentPath();
    // The car is a global that outlives the window; without this reset the position and moves of
    // the previous test would carry over.
    car::Car = car::CarState{};
    form_ = new TForm1();
    form_->show();
    // Key presses and focus checks need an active window, and activation may come only after show
    // has returned, so wait for it here once for all tests.
    QVERIFY(QTest::qWaitForWindowActive(form_));
    // Count the path field's change events while keeping the window's own handler.
    changes_ = 0;
    // The handler has to be copied before the next statement replaces it. A lambda that called
    // OnChange itself would call itself without end.
    auto handler = form_->EdtMapa->OnChange;
    form_->EdtMapa->OnChange = [this, handler](vcl::TObject* sender) {
        ++changes_;
        handler(sender);
    };
}

// Deletes the window first and only then restores the directory, which a test may have moved into
// a temporary folder that is gone by now. Without the restore the next init would record a
// vanished folder as its start directory.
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
    // QFontInfo reports the font really in use rather than the one asked for, so a substituted
    // font of another size fails here.
    QCOMPARE(QFontInfo(form_->font()).pixelSize(), 11);
    // The address macro must expand to a string literal, because the compiler joins it with its
    // neighbours. The escaped text before it stands for two backslashes.
    QCOMPARE(form_->EdtMapa->Text(), QStringLiteral("\\\\" TRASOBOT_SERVER_ADDRESS "\\soutez\\mapa01.txt"));

    const QStringList legend = {
        "Legenda", "X   zakázané políčko",           ".   cesta", ":   bezpečná, ale dlouhá cesta", "S   start",
        "C   cíl", "A   místa, kde projel trasobot",
    };
    QCOMPARE(form_->MemoLegenda->toPlainText(), legend.join(QLatin1Char('\n')));
    QCOMPARE(form_->MemoLegenda->Lines().Count(), std::size_t{7});
    QVERIFY(QFontInfo(form_->MemoLegenda->font()).fixedPitch());
    QCOMPARE(QFontInfo(form_->MemoLegenda->font()).pixelSize(), 11);
    // All seven lines fit: the end of the last one lies inside the memo.
    QTextCursor end(form_->MemoLegenda->document());
    // cursorRect answers in viewport coordinates, so with the cursor moved to the end its bottom
    // edge can be compared directly with the viewport's height.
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

// One row for each control. The row's name is also the object name by which Design finds the
// control, so a misspelt or renamed row fails as a missing control.
void WindowTest::Design_data()
{
    QTest::addColumn<QRect>("bounds"); // a label's size follows its caption: only its position counts
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<int>("fontPixels");
    // Spares each row the streaming syntax. A width of 0 in bounds tells Design to check only the
    // position.
    auto row = [](const char* name, QRect bounds, const QString& caption, bool visible, int fontPixels) {
        QTest::newRow(name) << bounds << caption << visible << fontPixels;
    };
    row("Label1", {1008, 8, 0, 0}, "Mapa:", true, 11);
    row("Label2", {1008, 256, 0, 0}, "Rozměr políčka", true, 11);
    row("LblX", {1048, 296, 0, 0}, "X", true, 11);
    row("LblY", {1064, 296, 0, 0}, "Y", true, 11);
    row("Label3", {1008, 296, 0, 0}, "Pozice:", true, 11);
    row("LblCil", {1016, 384, 0, 0}, "", true, 11);
    // The caption is empty for the grid, and for the memos below, because Design reads text from
    // labels, buttons, edits and spin fields only.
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

// Compares one control with its row. Sizes are skipped where the row gives a width of 0, and the
// text shown is fetched according to the control's class.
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
    // isVisibleTo asks whether the control would show whenever the window does, so it tests the
    // control's own hidden state: false for the two memos that are never on screen.
    QCOMPARE(control->isVisibleTo(form_), visible);
    QCOMPARE(QFontInfo(control->font()).pixelSize(), fontPixels);

    QString shown;
    // A control that matches none of these classes leaves the text empty, which is what its row
    // expects. For a label the shortcut mark is removed first, so the rows list captions as they
    // are read.
    if (auto* label = dynamic_cast<vcl::TLabel*>(control)) {
        shown = ShownCaption(*label);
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

// Checks the order in two ways: by walking the focus chain, which includes controls that cannot
// take the focus now, and by pressing Tab, which passes over those.
void WindowTest::TabOrderFollowsTheDesign()
{
    const QList<QWidget*> design = {form_->SGMapa,      form_->EdtMapa,    form_->BtnProch,      form_->BtnNacist,
                                    form_->MemoLegenda, form_->MemoMapa,   form_->BtnNajitTrasu, form_->SERozmer,
                                    form_->BtnZmenit,   form_->MemoVystup, form_->BtnKrok};
    QList<QWidget*> chain;
    QWidget* widget = form_->SGMapa;
    // The focus chain is a ring through all widgets of the window, with inner parts of compound
    // controls among them. The walk therefore keeps only the controls listed in the design and
    // ends when it is back at the grid.
    do {
        if (design.contains(widget) && !chain.contains(widget))
            chain << widget;
        widget = widget->nextInFocusChain();
    } while (widget != form_->SGMapa);
    QCOMPARE(chain, design);
    // Nothing here has moved the focus yet, so this is the control the window itself starts on.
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

// The field is emptied with a real key press and then typed into, so that the button follows the
// change events as it would for a user.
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
    // Deleting the selected text is one event and each typed character one more: three spaces give
    // 1 + 3 = 4, and an empty string leaves just the deletion, 1.
    QCOMPARE(changes_, 1 + typed.size());
}

// Goes through a good file, one that fails the check, the good one again and a missing one. The
// good load in between matters: it enables the button again, so that the failed opening is seen to
// disable it.
void WindowTest::LoadEnablesLocatingTheStartOnlyWhenItPasses()
{
    QTemporaryDir folder;
    const QString good = WriteFile(folder, "mapa.txt", WorkedExample);
    // The rows are three and two characters long, so the map is not a rectangle.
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
    // The memo already holds the two lines of the refused file, while the grid still shows the 12
    // columns of the good map. The two controls may differ after a refusal.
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
    // Unlike a refused file, one that cannot be opened leaves the memo alone: it still has the
    // five lines of the last load.
    QCOMPARE(form_->MemoMapa->Lines().Count(), std::size_t{5});
    // An override cursor set during the load must also be taken back when the load ends in an
    // error, or it would stay over the whole application.
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

// The cell size ends up between 13 and 20 in every row, and both the text left in the field and
// the size of the grid's cells are expected, since the two can differ.
void WindowTest::CellSize_data()
{
    // Steps, separated by ';': "type:<keys>" typed over the selected text, "paste:<text>" pasted over
    // it, "up"/"down" arrow keys, "spin-up" a click on the upper spin button. Then "Změnit" is clicked.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("cellSize");
    QTest::newRow("typed 25") << "type:25"
                              << "20" << 20;
    QTest::newRow("typed 5") << "type:5"
                             << "13" << 13;
    QTest::newRow("typed 17") << "type:17"
                              << "17" << 17;
    QTest::newRow("typed -3") << "type:-3"
                              << "13" << 13;
    // Text that is no number stays in the field as it is, yet the grid gets the smallest size, 13.
    QTest::newRow("pasted non-number") << "paste:abc"
                                       << "abc" << 13;
    QTest::newRow("pasted number out of range") << "paste:999"
                                                << "20" << 20;
    // Typed letters and spaces never reach the field: of "1x8 " only "18" is left, which is in
    // range.
    QTest::newRow("typed letters refused") << "type:1x8 "
                                           << "18" << 18;
    // The separator is taken from the current locale, so the row holds wherever the tests run. The
    // field accepts the character, but the whole is not an integer, so the text stays and the size
    // becomes 13.
    QTest::newRow("typed decimal separator kept") << "type:1" + QLocale().decimalPoint() + "5"
                                                  << "1" + QLocale().decimalPoint() + "5" << 13;
    QTest::newRow("up at 20") << "type:20;up"
                              << "20" << 20;
    QTest::newRow("down at 13") << "type:13;down"
                                << "13" << 13;
    QTest::newRow("up from 15") << "up"
                                << "16" << 16;
    // The step starts from a value above the range and ends on the limit, 20, not on 26.
    QTest::newRow("up from 25 typed") << "type:25;up"
                                      << "20" << 20;
    QTest::newRow("down from a non-number") << "paste:abc;down"
                                            << "13" << 13;
    // Two clicks from the starting value 15: 16, then 17.
    QTest::newRow("spin button") << "spin-up;spin-up"
                                 << "17" << 17;
}

// Plays the steps of a row on the spin field, then clicks the button that applies the size. Each
// "type" or "paste" step selects everything first, so it replaces the text instead of adding to
// it.
void WindowTest::CellSize()
{
    QFETCH(QString, steps);
    QFETCH(QString, shown);
    QFETCH(int, cellSize);
    vcl::TSpinEdit* spin = form_->SERozmer;
    // Five pixels from the left at half height hits the text part; the centre or the right could
    // meet the step buttons.
    QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(5, spin->height() / 2));
    QVERIFY(spin->hasFocus());
    for (const QString& step : steps.split(QLatin1Char(';'))) {
        if (step.startsWith(QStringLiteral("type:"))) {
            QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
            // mid(5) drops "type:"; the paste branch drops one character more for "paste:".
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
            // The field has no public call that tells where its step buttons are, so the style is
            // asked. The option is filled by hand, because the spin box's own function for it is
            // protected.
            QStyleOptionSpinBox option;
            option.initFrom(spin);
            option.subControls =
                QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
            option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
            option.buttonSymbols = spin->buttonSymbols();
            const QRect up = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, spin);
            QTest::mouseClick(spin, Qt::LeftButton, {}, up.center());
        } else {
            // A misspelt step fails the row instead of being passed over, which could let the row
            // succeed without having tried anything.
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
    // This one click does two things in order: pressing the button takes the focus from the field,
    // which corrects its text, and releasing it runs the handler that reads the field.
    QTest::mouseClick(form_->BtnZmenit, Qt::LeftButton);
    QVERIFY(!spin->hasFocus());
    QCOMPARE(spin->Text(), shown);
    QCOMPARE(form_->SGMapa->DefaultColWidth(), cellSize);
    QCOMPARE(form_->SGMapa->DefaultRowHeight(), cellSize);
}

// Arms the answer, clicks, and returns when the dialog has closed. QVERIFY2 leaves only this
// helper: without a dialog the test counts as failed, but its next line still runs.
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
    // Canonical paths are compared, because the temporary folder may be reached through a symbolic
    // link and the same file would then have two spellings.
    const QString map = QFileInfo(WriteFile(folder, "mapa.txt", WorkedExample)).canonicalFilePath();
    const QString other = QFileInfo(WriteFile(folder, "jina.txt", WorkedExample)).canonicalFilePath();
    form_->EdtMapa->SetText(QString());
    QVERIFY(!form_->BtnNacist->Enabled());
    // Emptying the field above was itself a change; from here on only the dialog's effect is
    // counted.
    changes_ = 0;

    QString openedOn = QStringLiteral("<not opened>");
    Browse([&](QFileDialog* dialog) {
        openedOn = dialog->selectedFiles().value(0);
        dialog->selectFile(map);
        // accept is protected in QFileDialog but public in QDialog. The cast gets past the access
        // check, and since the function is virtual the file dialog's own version still runs.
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

// Cancels the dialog with the design path, a typed path and an empty path in the field. Each time
// the text, the load button and the change counter have to stay as they were.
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

// The first confirmation changes the text and counts once. The second sets the same text again, so
// the counter must remain at 1.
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

// Copies what the box shows while it is open, because it may be gone once the click returns. The
// copy goes into a local variable by reference, which works because the click does not return
// before the box is closed.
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
            // Clicks OK as a user would. Should there be no such button, the box is rejected,
            // since an open modal box would keep the click from ever returning.
            if (QAbstractButton* ok = shown->button(QMessageBox::Ok))
                QTest::mouseClick(ok, Qt::LeftButton);
            else
                shown->reject();
        },
        &seen);
    QTest::mouseClick(button, Qt::LeftButton);
    // The QVERIFY macros return without a value and cannot be used in a function that has a
    // result, so a missing box is only a warning here. The caller's comparisons with the empty
    // SeenBox do the failing.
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
    // The fixed title and the application's own are compared separately: the first pins the text,
    // the second shows that the box takes its title from the application.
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

// Makes the log impossible to write at the very move that reaches the goal, and checks that the
// move, the status text and the fourth output line are all there despite the error.
void WindowTest::SaveErrorLeavesTheMoveAndTheStatus()
{
    QTemporaryDir folder;
    form_->EdtMapa->SetText(WriteFile(folder, "mapa.txt", WorkedExample));
    QTest::mouseClick(form_->BtnNacist, Qt::LeftButton);
    QTest::mouseClick(form_->BtnNajitTrasu, Qt::LeftButton);
    // The worked example needs four moves to the goal; three stop just before it, so that the next
    // click is the one that writes the log.
    for (int move = 0; move < 3; ++move)
        QTest::mouseClick(form_->BtnKrok, Qt::LeftButton);

    // The current directory vanishes before the goal: the log cannot be written.
    QTemporaryDir gone;
    // A process may remove the directory it stands in where the system allows it; a file name
    // without a path can then no longer be created. cleanup later leaves the removed directory.
    QVERIFY(QDir::setCurrent(gone.path()));
    QVERIFY(gone.remove());
    const SeenBox box = ClickExpectingErrorBox(form_->BtnKrok);
    QCOMPARE(box.text, QStringLiteral("Cannot create file vystup.txt."));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(form_->LblCil->Caption(), QStringLiteral("Trasobot je v cíli!"));
    // Car positions count from 1 and y counts upwards, while grid rows count from 0 downwards. The
    // goal cell (11, 2) in a map of 5 rows is therefore x = 11 + 1 = 12 and y = 5 - 2 = 3.
    QCOMPARE(car::Car.CarX, 12);
    QCOMPARE(car::Car.CarY, 3);
    QCOMPARE(form_->MemoVystup->Lines().Count(), std::size_t{4});
}

// Plays the whole example from choosing the file to the finished log, then loads again. The log
// must not exist before the goal is reached, so its absence is checked after each earlier move.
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
    // The start is x 2, y 3, which is cell (1, 2). The steps to the right grow by one column each
    // time, 1, 2, 3 and then 4, because the vehicle keeps its speed from move to move.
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
    // The goal cell keeps its "C", while the cells passed on the way were overwritten with "A".
    QCOMPARE(CellText(*form_, 11, 2), QStringLiteral("C"));
    // Each line is a change of speed in x and y, not a distance. Added up from rest they give the
    // speeds (1,1), (2,0), (3,0) and (4,-1), which lead from (2,3) over (3,4), (5,4) and (8,4) to
    // (12,3).
    QCOMPARE(ReadFile(log), QByteArray("1,1\r\n1,-1\r\n1,0\r\n1,-1\r\n"));
    // The start captions show the start, not where the vehicle went.
    QCOMPARE(form_->LblX->Caption(), QStringLiteral("2"));

    // Loading the same map again wipes the track.
    QTest::mouseClick(form_->BtnNacist, Qt::LeftButton);
    QCOMPARE(CellText(*form_, 2, 1), QStringLiteral("."));
}

// Leaves the vehicle on the start with no moves made. The comparison at the end returns only from
// this helper, so a failure marks the test but does not stop it.
void WindowTest::LoadAndLocate(const QTemporaryDir& folder)
{
    form_->EdtMapa->SetText(WriteFile(folder, "mapa.txt", WorkedExample));
    QTest::mouseClick(form_->BtnNacist, Qt::LeftButton);
    QTest::mouseClick(form_->BtnNajitTrasu, Qt::LeftButton);
    QCOMPARE(form_->LblX->Caption(), QStringLiteral("2"));
}

// Wraps the handler of each button in one that notes the name first and then calls the handler it
// replaced. Names are noted before the handler runs, so a click whose dialog is still open is
// already listed. Calling this twice in one test would note every click twice.
void WindowTest::RecordClicks()
{
    clicks_.clear();
    for (vcl::TButton* button : form_->findChildren<vcl::TButton*>()) {
        auto handler = button->OnClick;
        button->OnClick = [this, button, handler](vcl::TObject* sender) {
            clicks_ << button->objectName();
            handler(sender);
        };
    }
}

void WindowTest::EnterOnAFocusedButtonClicksOncePerPress_data()
{
    // Key events on the focused "Krok", in order: "p" press, "r" auto-repeated press, "u" release; a
    // leading "k" makes them the keypad's Enter, "s" makes them Space.
    QTest::addColumn<QString>("keys");
    // Each move adds one line to the output memo. No row asks for a fourth one, which would reach
    // the goal and write the log.
    QTest::addColumn<int>("moves");
    QTest::newRow("one press") << "pu" << 1;
    QTest::newRow("three quick presses") << "pupupu" << 3;
    // With Enter each press counts, the repeated ones too: one press and two repeats are 3 clicks,
    // and the release adds none.
    QTest::newRow("held, repeating twice") << "prru" << 3;
    QTest::newRow("keypad Enter") << "kpupu" << 2;
    QTest::newRow("Space clicks on release") << "spupu" << 2;
    // With Space the click comes on release, so the repeated presses while the key is held add
    // nothing.
    QTest::newRow("Space held clicks once") << "sprru" << 1;
}

// Turns the letters of a row into key events sent straight to the button, then compares the moves
// made with the clicks recorded.
void WindowTest::EnterOnAFocusedButtonClicksOncePerPress()
{
    QFETCH(QString, keys);
    QFETCH(int, moves);
    QTemporaryDir folder;
    LoadAndLocate(folder);
    RecordClicks();
    form_->BtnKrok->setFocus();
    Qt::Key key = Qt::Key_Return;
    QString text = QStringLiteral("\r");
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    for (const QChar step : keys) {
        if (step == QLatin1Char('k')) {
            key = Qt::Key_Enter;
            modifiers = Qt::KeypadModifier;
        } else if (step == QLatin1Char('s')) {
            key = Qt::Key_Space;
            text = QStringLiteral(" ");
        } else {
            const bool release = step == QLatin1Char('u');
            // The event is built by hand because the key functions of QTest cannot mark a press as
            // auto-repeated, which is the last argument here.
            QKeyEvent event(release ? QEvent::KeyRelease : QEvent::KeyPress, key, modifiers, text,
                            step == QLatin1Char('r'));
            // sendEvent delivers at once and runs no event loop of its own, so the memo's line
            // count after the loop shows that the clicks ran inside the key events.
            QApplication::sendEvent(form_->BtnKrok, &event);
        }
    }
    // Every click has run by now, none is still to come.
    QCOMPARE(form_->MemoVystup->Lines().Count(), std::size_t(moves));
    // Gives a delayed extra click time to turn up before the list is compared.
    QTest::qWait(200);
    QCOMPARE(clicks_, QStringList(moves, QStringLiteral("BtnKrok")));
    QVERIFY(!form_->BtnKrok->isDown());
}

// Opens the dialog with the keyboard and lets the key go while the dialog has the input. The
// button must neither click again nor stay drawn as pressed.
void WindowTest::EnterOnBrowseOpensTheDialogOnceAndLeavesTheButtonUp()
{
    RecordClicks();
    form_->BtnProch->setFocus();
    bool seen = false;
    // The key comes up while the dialog is open: the button never hears of it.
    WhenModal<QFileDialog>(
        [](QFileDialog* dialog) {
            QTest::keyRelease(dialog, Qt::Key_Return);
            dialog->reject();
        },
        &seen);
    QTest::keyPress(form_->BtnProch, Qt::Key_Return);
    QVERIFY(seen);
    // The button may need a moment to come up after the dialog has closed, so this is tried
    // repeatedly rather than once.
    QTRY_VERIFY(!form_->BtnProch->isDown());
    QCOMPARE(clicks_, QStringList{"BtnProch"});
}

// Presses Enter on one button and right after it clicks another. If the key's click were put off,
// the locate would run first and the vehicle would end up one step away from the start.
void WindowTest::KeysAndClicksRunInTheOrderTheyCame()
{
    QTemporaryDir folder;
    LoadAndLocate(folder);
    RecordClicks();
    form_->BtnKrok->setFocus();
    QTest::keyClick(form_->BtnKrok, Qt::Key_Return);
    QTest::mouseClick(form_->BtnNajitTrasu, Qt::LeftButton);
    QTest::qWait(200);
    // The extra brackets keep the comma inside the braces from being read as one between the
    // macro's arguments.
    QCOMPARE(clicks_, (QStringList{"BtnKrok", "BtnNajitTrasu"}));
    // The step ran first, then the locate put the vehicle back on the start.
    QCOMPARE(form_->MemoVystup->Lines().Count(), std::size_t{1});
    QCOMPARE(car::Car.CarX, 2);
    QCOMPARE(car::Car.CarY, 3);
}

// Types 25, which is above the limit, and takes the focus away in three ways. Opening the field's
// menu or another window must leave the text alone; moving to another control of the same window
// must turn it into 20.
void WindowTest::CellSizeIsClampedOnlyWhenAnotherControlTakesTheFocus()
{
    vcl::TSpinEdit* spin = form_->SERozmer;
    QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(5, spin->height() / 2));
    QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(spin, QStringLiteral("25"));

    // The field's context menu takes the focus while it is open.
    bool menuSeen = false;
    // Queued before the menu is asked for, because the menu runs its own event loop and the code
    // below would not go on until somebody closes it.
    QTimer::singleShot(0, this, [&menuSeen] {
        QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
        menuSeen = true;
        QApplication::activePopupWidget()->close();
    });
    QContextMenuEvent menuAsked(QContextMenuEvent::Mouse, QPoint(5, 5), spin->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(spin, &menuAsked);
    QVERIFY(menuSeen);
    QCOMPARE(spin->Text(), QStringLiteral("25"));

    // Another window takes the focus, and gives it back.
    QWidget other;
    other.setGeometry(0, 0, 100, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(!spin->hasFocus());
    QCOMPARE(spin->Text(), QStringLiteral("25"));
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_));
    // The window being active again does not mean the field already has its focus back, so wait
    // for that before looking at the text.
    QTRY_VERIFY(spin->hasFocus());
    QCOMPARE(spin->Text(), QStringLiteral("25"));

    // Going on to "Změnit" is leaving the field.
    QTest::mouseClick(form_->BtnZmenit, Qt::LeftButton);
    QCOMPARE(spin->Text(), QStringLiteral("20"));
    QCOMPARE(form_->SGMapa->DefaultColWidth(), 20);
}

// Uses the path field alone, without touching the button, and checks a good path, a missing file
// and an empty path. Enter has to go through the button's own click handler, which the recorded
// name shows.
void WindowTest::EnterInThePathFieldLoadsAsAClickDoes()
{
    QTemporaryDir folder;
    const QString map = WriteFile(folder, "mapa.txt", WorkedExample);
    RecordClicks();
    // The old text is deleted separately before typing, because for an empty path there is nothing
    // to type that could replace it.
    auto typePathAndPressEnter = [this](const QString& path) {
        QTest::mouseClick(form_->EdtMapa, Qt::LeftButton);
        form_->EdtMapa->selectAll();
        QTest::keyClick(form_->EdtMapa, Qt::Key_Delete);
        QTest::keyClicks(form_->EdtMapa, path);
        QTest::keyClick(form_->EdtMapa, Qt::Key_Return);
    };

    typePathAndPressEnter(map);
    QCOMPARE(clicks_, QStringList{"BtnNacist"});
    QCOMPARE(form_->SGMapa->Grid().ColCount(), 12);
    QVERIFY(form_->BtnNajitTrasu->Enabled());

    // A file that cannot be opened: the same error box as for a click, and the window goes on.
    const QString missing = folder.filePath(QStringLiteral("chybi.txt"));
    SeenBox box;
    bool seen = false;
    // The shared helper for error boxes clicks a control, but here a key press brings the box up,
    // so the answer is armed directly.
    WhenModal<QMessageBox>(
        [&box](QMessageBox* shown) {
            box.text = shown->text();
            box.icon = shown->icon();
            shown->accept();
        },
        &seen);
    typePathAndPressEnter(missing);
    QVERIFY(seen);
    QCOMPARE(box.text, QStringLiteral("Cannot open file ") + missing + QLatin1Char('.'));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QVERIFY(!form_->BtnNajitTrasu->Enabled());

    // An empty path: "Načíst" is disabled, and Enter does nothing either.
    clicks_.clear();
    typePathAndPressEnter(QString());
    QVERIFY(!form_->BtnNacist->Enabled());
    QCOMPARE(clicks_, QStringList());
    QCOMPARE(form_->SGMapa->Grid().ColCount(), 12);
}

void WindowTest::PositionCaptionsStayApart_data()
{
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    // x starts at 1048 and y at 1064, 16 pixels apart. With the gap of at least 4 pixels an x of
    // up to 12 pixels leaves y in its place, and a wider one pushes it to the right.
    QTest::addColumn<bool>("asDesigned"); // the captions fit at the design positions
    QTest::newRow("before a start") << "X"
                                    << "Y" << true;
    QTest::newRow("1, 1") << "1"
                          << "1" << true;
    QTest::newRow("99, 255") << "99"
                             << "255" << false;
    QTest::newRow("100, 254") << "100"
                              << "254" << false;
    QTest::newRow("4095, 254") << "4095"
                               << "254" << false;
    QTest::newRow("4096, 255") << "4096"
                               << "255" << false;
    QTest::newRow("smallest 32-bit") << "-2147483648"
                                     << "-2147483648" << false;
    QTest::newRow("largest 32-bit") << "2147483647"
                                    << "2147483647" << false;
}

// Sets both captions and measures where the labels end up. x never moves; y must keep its
// distance, must not go left of its design position, and must stay inside the window even with the
// longest 32-bit numbers.
void WindowTest::PositionCaptionsStayApart()
{
    QFETCH(QString, x);
    QFETCH(QString, y);
    QFETCH(bool, asDesigned);
    // Long first, then short again: the y comes back to its place.
    for (const QString& wide : {QStringLiteral("-2147483648"), x}) {
        form_->LblX->SetCaption(wide);
        form_->LblY->SetCaption(y);
    }
    const QRect lblX = form_->LblX->geometry();
    const QRect lblY = form_->LblY->geometry();
    QCOMPARE(lblX.topLeft(), QPoint(1048, 296));
    QVERIFY(lblX.width() >= form_->LblX->fontMetrics().horizontalAdvance(x));
    // QRect::right is the last pixel inside the rectangle, so the free space starts one pixel
    // further on.
    const int gap = lblY.left() - (lblX.right() + 1);
    QVERIFY2(gap >= 4, qPrintable(QStringLiteral("gap %1").arg(gap)));
    QCOMPARE(lblY.top(), 296);
    if (asDesigned)
        QCOMPARE(lblY.left(), 1064);
    else
        QVERIFY(lblY.left() >= 1064);
    QVERIFY(lblY.right() < form_->width());
}

void WindowTest::StartInTheFarCornerOfTheLargestMapIsReadable()
{
    // 4096 x 255, the start in the top right-hand corner: x = 4096, y = 255.
    QByteArray bytes;
    // Each row is 4095 dots and one more character, the start in the first row and a dot in the
    // others. The last column gives x = 4095 + 1 = 4096, and the top row of 255 gives y = 255 - 0
    // = 255.
    for (int row = 0; row < 255; ++row)
        bytes += QByteArray(4095, '.') + (row == 0 ? "S" : ".") + "\r\n";
    QTemporaryDir folder;
    form_->EdtMapa->SetText(WriteFile(folder, "velka.txt", bytes));
    QTest::mouseClick(form_->BtnNacist, Qt::LeftButton);
    QTest::mouseClick(form_->BtnNajitTrasu, Qt::LeftButton);
    QCOMPARE(form_->LblX->Caption(), QStringLiteral("4096"));
    QCOMPARE(form_->LblY->Caption(), QStringLiteral("255"));
    QVERIFY(form_->LblY->x() - (form_->LblX->x() + form_->LblX->width()) >= 4);
}

// Looks for Czech words in a context menu and in the browse dialog, whose texts come from Qt and
// not from the window.
void WindowTest::QtsOwnDialogAndMenusSpeakCzech()
{
    // The tests run in the C locale: the translation must not depend on the desktop's language.
    QVERIFY(QLocale().language() != QLocale::Czech);

    // The menu is created for the caller, who has to delete it.
    const std::unique_ptr<QMenu> menu(form_->EdtMapa->createStandardContextMenu());
    QStringList menuTexts;
    for (const QAction* action : menu->actions()) {
        // An action's text may carry its shortcut after a tab character; only the part before it
        // is compared.
        if (!action->isSeparator())
            menuTexts << action->text().section(QLatin1Char('\t'), 0, 0);
    }
    for (const char* czech : {"&Zpět", "&Vyjmout", "&Kopírovat", "&Vložit", "Smazat", "Vybrat vše"})
        QVERIFY2(menuTexts.contains(QString::fromUtf8(czech)), qPrintable(menuTexts.join(QLatin1String(", "))));

    QStringList dialogTexts;
    Browse([&dialogTexts](QFileDialog* dialog) {
        for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            dialogTexts << button->text();
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            dialogTexts << label->text();
        dialog->reject();
    });
    for (const char* czech : {"&Otevřít", "Zrušit", "Hledat v:", "Název &souboru:"})
        QVERIFY2(dialogTexts.contains(QString::fromUtf8(czech)), qPrintable(dialogTexts.join(QLatin1String(", "))));
}

// Every text a user sees in the browse dialog once it has listed a folder with a subfolder and a text
// file: captions, buttons, the chosen entries of lists, column headings, every column of every listed
// row, the places beside the list (each with whether it shows whole).
struct DialogTexts {
    QStringList shown;
    // One entry for each text or set of columns that does not fit, with the room there is and the
    // room needed, so that a failure explains itself.
    QStringList cutShort;
};

// Collects from widgets that are visible at this moment, so it has to be called while the dialog
// is open and has listed its folder. Texts that do not fit are noted beside the full list.
static DialogTexts VisibleTexts(QFileDialog& dialog)
{
    DialogTexts texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (label->isVisible())
            texts.shown << label->text();
    // Tool buttons may carry only a picture, so their tooltips are collected as well.
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        if (button->isVisible())
            texts.shown << button->text() << button->toolTip();
    for (const QComboBox* box : dialog.findChildren<QComboBox*>())
        if (box->isVisible())
            texts.shown << box->currentText();
    for (const QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>()) {
        // Lists that are not open, such as those of the combo boxes, are views too; they are
        // skipped because nobody sees them now.
        if (!view->isVisible() || !view->model())
            continue;
        const QAbstractItemModel* model = view->model();
        const QModelIndex root = view->rootIndex();
        // Every column of the detail view in sight, none beyond a sideways scroll.
        if (const auto* tree = qobject_cast<const QTreeView*>(view);
            tree && tree->header()->length() > tree->viewport()->width())
            texts.cutShort << QStringLiteral("the columns (%1 of %2 pixels)")
                                  .arg(tree->viewport()->width())
                                  .arg(tree->header()->length());
        for (int column = 0; column < model->columnCount(root); ++column)
            texts.shown << model->headerData(column, Qt::Horizontal).toString();
        for (int row = 0; row < model->rowCount(root); ++row) {
            for (int column = 0; column < model->columnCount(root); ++column) {
                const QModelIndex index = model->index(row, column, root);
                const QString text = index.data().toString();
                texts.shown << text;
                // Cut short where the text is wider than its column (in the detail view) or than the list.
                const auto* tree = qobject_cast<const QTreeView*>(view);
                // In the detail view each column has its own width; in a plain list the whole
                // viewport is there for the one column it shows. Hidden columns, and any but the
                // first in a plain list, are not measured.
                const int room = tree ? tree->header()->sectionSize(column) : view->viewport()->width();
                if (tree ? !tree->isColumnHidden(column) : column == 0) {
                    const int needed = view->sizeHintForIndex(index).width();
                    if (needed > room)
                        texts.cutShort << QStringLiteral("%1 (%2 of %3 pixels)").arg(text).arg(room).arg(needed);
                }
            }
        }
    }
    // Unused captions and missing tooltips come in as empty strings; this takes them all out,
    // since null and empty strings compare equal.
    texts.shown.removeAll(QString());
    return texts;
}

// Fills a folder with a subfolder and two files of different types, so that the dialog has to show
// type names, sizes and dates, and then searches everything visible for English words.
void WindowTest::BrowseDialogShowsNoEnglishWord()
{
    QTemporaryDir folder;
    WriteFile(folder, "mapa.txt", WorkedExample);
    WriteFile(folder, "zaznam.log", "1,1\r\n");
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("mapy")));
    // The wait below counts the entries of this folder, so the dialog has to open here.
    QDir::setCurrent(folder.path());

    DialogTexts texts;
    Browse([&texts](QFileDialog* dialog) {
        // Listed once the folder is read: its three entries.
        const auto listed = [dialog] {
            // The folder is read in the background after the dialog has opened, so an early look
            // would find the list empty or half filled.
            const QTreeView* list = dialog->findChild<QTreeView*>();
            return list && list->model() && list->model()->rowCount(list->rootIndex()) == 3;
        };
        // If the folder is not listed in time the texts stay empty, and the check for the file
        // names below fails. The dialog is rejected either way, because the click that opened it
        // is still waiting.
        if (QTest::qWaitFor(listed))
            texts = VisibleTexts(*dialog);
        dialog->reject();
    });
    const QString all = texts.shown.join(QStringLiteral(" | "));
    QVERIFY2(all.contains(QStringLiteral("mapa.txt")) && all.contains(QStringLiteral("mapy")), qPrintable(all));
    // The words of Qt's dialog and of the desktop's file types and dates as they read in English.
    static const QRegularExpression english(
        QStringLiteral("\\b(folder|file|files|bytes?|KiB|MiB|kB|plain|text|document|application|log|open|cancel|"
                       "look|name|size|type|date|modified|computer|back|forward|parent|directory|create|new|"
                       "list|detail|view|all|jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec|mon|tue|wed|thu|"
                       "fri|sat|sun)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList englishTexts;
    for (const QString& text : texts.shown) {
        // Works on a copy, so that a failure reports the text as it was shown and not what is left
        // after the removals.
        QString words = text;
        // The entries' own names are the user's, not the dialog's.
        for (const char* name : {"mapa.txt", "zaznam.log", "mapy"})
            words.remove(QString::fromLatin1(name));
        // Paths can contain words such as "file" that have nothing to do with the dialog's
        // language.
        words.remove(QDir::homePath()).remove(folder.path());
        if (english.match(words).hasMatch())
            englishTexts << text;
    }
    QVERIFY2(englishTexts.isEmpty(), qPrintable(englishTexts.join(QStringLiteral(" | "))));
    QVERIFY2(texts.cutShort.isEmpty(), qPrintable(texts.cutShort.join(QStringLiteral(" | "))));
}

// The legend is disabled, and styles tend to grey disabled text out, so the contrast is measured
// on the painted pixels instead of being read from a palette.
void WindowTest::LegendTextIsReadable()
{
    QVERIFY(!form_->MemoLegenda->Enabled());
    // As painted: the commonest colour is the background, the darkest the full strokes of the text.
    const QImage image = form_->MemoLegenda->viewport()->grab().toImage();
    QHash<QRgb, int> counts;
    // Starts from white, so the first darker pixel replaces it.
    QColor darkest = Qt::white;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            ++counts[pixel.rgb()];
            if (pixel.lightness() < darkest.lightness())
                darkest = pixel;
        }
    }
    // No counted colour equals 0, because rgb always carries full opacity. The lookup of 0
    // therefore gives a count of 0, and the first entry takes its place.
    QRgb background = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > counts.value(background))
            background = it.key();
    }
    const double contrast = vcl::ContrastRatio(darkest, QColor(background));
    // 4.5 to 1 is the least contrast that the WCAG guidelines accept for text of normal size.
    QVERIFY2(
        contrast >= 4.5,
        qPrintable(
            QStringLiteral("%1 on %2: %3:1").arg(darkest.name(), QColor(background).name()).arg(contrast, 0, 'f', 2)));
}

// The row's name is the control's object name. The expected name is the one a screen reader
// speaks, which for the position labels and the status differs from the caption on screen.
void WindowTest::ScreenReadersNameEveryControl_data()
{
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");
    QTest::newRow("Form1") << QAccessible::Window << "Řídící jednotka trasobotu";
    QTest::newRow("EdtMapa") << QAccessible::EditableText << "Mapa:";
    QTest::newRow("SERozmer") << QAccessible::SpinBox << "Rozměr políčka";
    QTest::newRow("BtnProch") << QAccessible::Button << "Procházet...";
    QTest::newRow("BtnNacist") << QAccessible::Button << "Načíst";
    QTest::newRow("BtnNajitTrasu") << QAccessible::Button << "Najít trasu";
    QTest::newRow("BtnZmenit") << QAccessible::Button << "Změnit";
    QTest::newRow("BtnKrok") << QAccessible::Button << "Krok";
    QTest::newRow("MemoLegenda") << QAccessible::EditableText << "Legenda";
    QTest::newRow("Label1") << QAccessible::StaticText << "Mapa:";
    QTest::newRow("Label2") << QAccessible::StaticText << "Rozměr políčka";
    QTest::newRow("Label3") << QAccessible::StaticText << "Pozice:";
    QTest::newRow("LblX") << QAccessible::StaticText << "Pozice x";
    QTest::newRow("LblY") << QAccessible::StaticText << "Pozice y";
    QTest::newRow("LblCil") << QAccessible::StatusBar << "Stav";
}

void WindowTest::ScreenReadersNameEveryControl()
{
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    const QString objectName = QString::fromLatin1(QTest::currentDataTag());
    // findChild looks only at what is inside the window, so the window itself has to be taken
    // separately.
    QObject* control = objectName == form_->objectName() ? form_ : form_->findChild<QWidget*>(objectName);
    QVERIFY(control);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    QVERIFY(accessible && accessible->isValid());
    QCOMPARE(accessible->role(), role);
    QCOMPARE(accessible->text(QAccessible::Name), name);
}

// Checks the descriptions before a start, after locating it and after a step, since they have to
// follow the captions as these change. The second half checks which control is announced as the
// label of which.
void WindowTest::ScreenReadersHearWhatTheLabelsShow()
{
    // A label named for what it stands for still lets the reader hear what it shows.
    auto description = [](QWidget* label) {
        return QAccessible::queryAccessibleInterface(label)->text(QAccessible::Description);
    };
    QCOMPARE(description(form_->LblX), QStringLiteral("X"));
    QTemporaryDir folder;
    LoadAndLocate(folder);
    QCOMPARE(description(form_->LblX), QStringLiteral("2"));
    QCOMPARE(description(form_->LblY), QStringLiteral("3"));
    QCOMPARE(description(form_->LblCil), QString());
    QTest::mouseClick(form_->BtnKrok, Qt::LeftButton);
    QCOMPARE(description(form_->LblCil), QStringLiteral("Trasobot je na trase."));

    // The path field and the cell size are labelled by their captions.
    for (vcl::TLabel* label : {form_->Label1, form_->Label2}) {
        // Names the label in the output if a comparison inside the loop fails, as the line number
        // alone would fit either of them.
        const TraceOnFailure trace(label->objectName());
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(label->buddy());
        const auto labels = field->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first().first->object(), label);
    }

    // The start's x and y are mere numbers: each is labelled by the caption "Pozice:" before them, and that
    // caption says so from its side too. The caption that names a field is related to that field.
    auto related = [](QWidget* widget, QAccessible::Relation relation) {
        QList<QObject*> objects;
        for (const auto& [interface, kind] : QAccessible::queryAccessibleInterface(widget)->relations(relation))
            objects.append(interface->object());
        return objects;
    };
    QCOMPARE(related(form_->LblX, QAccessible::Label), QList<QObject*>{form_->Label3});
    QCOMPARE(related(form_->LblY, QAccessible::Label), QList<QObject*>{form_->Label3});
    QCOMPARE(related(form_->Label3, QAccessible::Labelled), (QList<QObject*>{form_->LblX, form_->LblY}));
    QCOMPARE(related(form_->Label1, QAccessible::Labelled), QList<QObject*>{form_->EdtMapa});
    QVERIFY(related(form_->LblCil, QAccessible::AllRelations).isEmpty());
}

// Presses Alt with the letter marked in each caption and expects the focus in the field that
// belongs to it.
void WindowTest::CaptionsLeadToTheirFields()
{
    struct Case {
        vcl::TLabel* label;
        Qt::Key key;
        QWidget* field;
        const char* shown;
    };
    for (const Case& c : {Case{form_->Label1, Qt::Key_M, form_->EdtMapa, "Mapa:"},
                          Case{form_->Label2, Qt::Key_R, form_->SERozmer, "Rozměr políčka"}}) {
        const TraceOnFailure trace(c.label->objectName());
        const QString shown = QString::fromUtf8(c.shown);
        QCOMPARE(ShownCaption(*c.label), shown);
        // The "&" takes no room: the label is as wide as the caption it shows, not one character wider.
        QVERIFY(c.label->width() >= c.label->fontMetrics().horizontalAdvance(shown));
        // An upper bound to go with the lower one above: a label sized for the raw caption would
        // be as wide as the text with the "&" and fail here.
        QVERIFY(c.label->width() < c.label->fontMetrics().horizontalAdvance(QLatin1Char('&') + shown));
        // The focus is put elsewhere first, so that finding it in the field can only be the
        // shortcut's doing.
        form_->BtnKrok->setFocus();
        QTest::keyClick(form_, c.key, Qt::AltModifier);
        QVERIFY2(c.field->hasFocus(), c.shown);
    }
}

// At its design place the window reaches 189 + 1271 = 1460 pixels to the right and 168 + 969 =
// 1137 down. That fits 1920 x 1200; 1080 lines are too few at that place but enough for its height
// of 969; 768 lines are fewer than its height; 960 pixels are also fewer than its width.
void WindowTest::WindowFitsTheScreenItOpensOn_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<bool>("asDesigned");
    QTest::newRow("1920 x 1200: as designed") << "1920x1200" << true;
    QTest::newRow("1920 x 1080: moved up") << "1920x1080" << false;
    QTest::newRow("1366 x 768: moved and shrunk") << "1366x768" << false;
    QTest::newRow("960 x 540: moved, narrowed and shrunk") << "960x540" << false;
}

void WindowTest::WindowFitsTheScreenItOpensOn()
{
    QFETCH(QString, screen);
    QFETCH(bool, asDesigned);
    QScreen* target = nullptr;
    for (QScreen* candidate : QGuiApplication::screens()) {
        if (candidate->name() == screen)
            target = candidate;
    }
    QVERIFY2(target, "the offscreen platform lacks the screen");
    const QRect available = target->availableGeometry();
    // A window of its own besides the one from init, because the place and the screen must be set
    // before it is first shown.
    TForm1 form;
    // The design's place on that screen: the window opens there.
    form.setScreen(target);
    // Positions are counted over all screens together. The 1366 x 768 screen starts at x = 1920,
    // so the window is asked to open at 189 + 1920 = 2109.
    form.move(QPoint(189, 168) + target->geometry().topLeft());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    auto text = [](const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    QVERIFY2(available.contains(form.frameGeometry()),
             qPrintable(text(form.frameGeometry()) + QStringLiteral(" outside ") + text(available)));
    if (asDesigned) {
        QCOMPARE(form.pos(), QPoint(189, 168) + target->geometry().topLeft());
        QCOMPARE(form.size(), QSize(1271, 969));
    } else {
        QVERIFY(form.pos() != QPoint(189, 168) + target->geometry().topLeft());
    }
    // The map's area gives up what the window lost; the controls right of it move left with its edge and
    // stay where they were drawn relative to each other.
    const int lost = 969 - form.height();
    // Both differences are 0 on the screen where the window keeps its design size, so the same
    // expectations below serve all rows.
    const int narrowed = 1271 - form.width();
    QVERIFY(narrowed >= 0);
    QCOMPARE(form.SGMapa->geometry(), QRect(0, 0, 1001 - narrowed, 969 - lost));
    QCOMPARE(form.BtnKrok->geometry(), QRect(1016 - narrowed, 336, 75, 25));
    QCOMPARE(form.BtnProch->geometry(), QRect(1160 - narrowed, 32, 105, 25));
    QCOMPARE(form.LblCil->pos(), QPoint(1016 - narrowed, 384));
    QVERIFY(form.LblCil->geometry().bottom() < form.height());
    QVERIFY(form.BtnProch->geometry().right() < form.width());
    // The start's y keeps clear of a long x, and returns to its own place beside a short one.
    form.LblX->SetCaption(QStringLiteral("12345"));
    // right + 1 is the first free pixel after x, and 4 is the smallest gap. Here y must stand
    // exactly there, not merely somewhere to the right.
    QCOMPARE(form.LblY->x(), form.LblX->geometry().right() + 1 + 4);
    form.LblX->SetCaption(QStringLiteral("1"));
    QCOMPARE(form.LblY->pos(), QPoint(1064 - narrowed, 296));

    // Resizing moves and resizes no control.
    const QRect grid = form.SGMapa->geometry();
    // The fitting happens when the window opens. A later resize must leave the controls where they
    // are, even when it gives the window more room.
    form.resize(form.width() + 50, form.height() + 50);
    QCOMPARE(form.SGMapa->geometry(), grid);
    QCOMPARE(form.BtnKrok->geometry(), QRect(1016 - narrowed, 336, 75, 25));
}

// The screens the offscreen platform is to have: the first, where the window opens, as large as the
// desktops the design was drawn for; then a laptop's and a full HD one beside it. Written to `folder`.
QByteArray OffscreenWithScreens(const QTemporaryDir& folder)
{
    // The screens stand side by side without overlapping: 0 + 1920 = 1920, 1920 + 1366 = 3286 and
    // 3286 + 1920 = 5206. Their names are what the screen test searches for, so a change here
    // needs the same change in its rows.
    const QByteArray config = R"({"screens": [
        {"name": "1920x1200", "x": 0, "y": 0, "width": 1920, "height": 1200, "logicalDpi": 96, "dpr": 1},
        {"name": "1366x768", "x": 1920, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96, "dpr": 1},
        {"name": "1920x1080", "x": 3286, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "dpr": 1},
        {"name": "960x540", "x": 5206, "y": 0, "width": 960, "height": 540, "logicalDpi": 96, "dpr": 1}
    ]})";
    return "offscreen:configfile=" + QFile::encodeName(WriteFile(folder, "screens.json", config));
}

// Sets up the platform, the application and the test object in that order, and returns Qt Test's
// result, which is 0 only when nothing failed.
int main(int argc, char** argv)
{
    // Declared before the application, so that it is destroyed after it and the screen file exists
    // as long as the application runs.
    const QTemporaryDir platformFolder;
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    // Another platform named in the environment is left alone, and so is an offscreen one with
    // settings of its own. The screen test then fails unless that platform has screens of the
    // expected names.
    if (platform.isEmpty() || platform == QLatin1String("offscreen"))
        qputenv("QT_QPA_PLATFORM", OffscreenWithScreens(platformFolder));
    // The variable must be set by now, because the platform is loaded while the application object
    // is being constructed.
    vcl::TApplication application(argc, argv);
    application.Initialize();
    WindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WindowTest.moc"
