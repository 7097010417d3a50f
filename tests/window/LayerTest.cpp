// The component layer on its own: code page, error box texts, change events, the grid's painting and
// selection, the memo's lines.
#include <iconv.h>

#include <QtTest>

#include <QDir>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>

#include "files/Errors.h"
#include "vcl/Application.h"
#include "vcl/Edit.h"
#include "vcl/Memo.h"
#include "vcl/SpinEdit.h"
#include "vcl/StringGrid.h"
#include "vcl/Windows1250.h"

// QtTest runs the private slots in the order they stand here. A slot whose name ends in _data
// fills a table, and the slot of the same name without that ending then runs once for every row.
// The widget tests build their own widgets, so no grid, edit or memo passes from one test to the
// next.
class LayerTest : public QObject {
    Q_OBJECT

private slots:
    void CodePageMatchesTheSystemConverter();
    void CodePageRoundTrips();
    void Title_data();
    void Title();
    void ErrorBoxText_data();
    void ErrorBoxText();
    void IntegerOf_data();
    void IntegerOf();
    void EditRaisesChangeOnlyOnRealChange();
    void GridPaintsCellsAtTheirPitchFromTheScrolledOrigin();
    void GridSelectsABlockWithTheMouse();
    void GridKeepsSelectionInsideAShrunkGrid();
    void FailedLoadKeepsTheLines();
    void DisabledMemoShowsItsLinesAndTakesNoFocus();
};

void LayerTest::CodePageMatchesTheSystemConverter()
{
    // Naming the byte order keeps iconv from writing a byte order mark, which would fill the
    // two-byte buffer before the character came. The two bytes are read back in place as a
    // char16_t, so the machine has to be little-endian.
    iconv_t converter = iconv_open("UTF-16LE", "CP1250");
    QVERIFY(converter != reinterpret_cast<iconv_t>(-1));
    for (int byte = 0; byte < 256; ++byte) {
        char in = static_cast<char>(byte);
        char16_t out = 0;
        char* inPointer = &in;
        auto* outPointer = reinterpret_cast<char*>(&out);
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof out;
        // A call without buffers puts the converter back into its initial state, so a byte it
        // refused cannot colour the result of the next one.
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        const bool assigned =
            iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) != static_cast<std::size_t>(-1);
        // Unassigned bytes stand for the C1 control of the same number.
        const char16_t expected = assigned ? out : static_cast<char16_t>(byte);
        // Byte 0x80 has a character, the euro sign, and has to give U+20AC; byte 0x81 has none,
        // iconv refuses it, and U+0081 is expected.
        QVERIFY2(vcl::FromWindows1250(static_cast<unsigned char>(byte)).unicode() == expected,
                 qPrintable(QStringLiteral("byte 0x%1").arg(byte, 2, 16, QLatin1Char('0'))));
    }
    iconv_close(converter);
}

void LayerTest::CodePageRoundTrips()
{
    std::string all;
    // Byte 0 is left out: the text holds the 255 bytes from 0x01 to 0xFF, unassigned ones
    // included, so these have to survive the way there and back too.
    for (int byte = 1; byte < 256; ++byte)
        all.push_back(static_cast<char>(byte));
    QCOMPARE(vcl::ToWindows1250(vcl::FromWindows1250(all)), all);
    // A whole text decodes as its bytes one by one do.
    QString byteByByte;
    for (const char c : all)
        byteByByte.append(vcl::FromWindows1250(static_cast<unsigned char>(c)));
    QCOMPARE(vcl::FromWindows1250(all), byteByByte);
    // The letters d and c are written as \x64 and \x63 because a hex escape swallows every hex
    // digit after it: \xED followed by a plain d would be read as the single number 0xEDD.
    QCOMPARE(vcl::ToWindows1250(QStringLiteral("Řídící €")), std::string("\xD8\xED\x64\xED\x63\xED \x80"));
    // A missing character becomes '?', one per character, beside a real control character that stays.
    QCOMPARE(vcl::ToWindows1250(QStringLiteral("日")), std::string("?"));
    QCOMPARE(vcl::ToWindows1250(QStringLiteral("a\x1A日b\U0001F697c")), std::string("a\x1A?b?c"));
}

// Together the rows fix the rule: the folders go, the name is cut at its first dot, the first
// letter keeps its case and the rest become lower case. So "C:/Hry/TRASOBOT.EXE" gives "TRASOBOT"
// and then "Trasobot", while "trasobot" stays as it is.
void LayerTest::Title_data()
{
    QTest::addColumn<QString>("programFile");
    QTest::addColumn<QString>("title");
    QTest::newRow("lower-case file") << "/usr/bin/trasobot"
                                     << "trasobot";
    QTest::newRow("no folder") << "Trasobot"
                               << "Trasobot";
    QTest::newRow("upper-case with extension") << "C:/Hry/TRASOBOT.EXE"
                                               << "Trasobot";
    QTest::newRow("cut at the first dot") << "/opt/My.Prog.bin"
                                          << "My";
    QTest::newRow("dot in a folder") << "/opt/v1.2/trasobot"
                                     << "trasobot";
    QTest::newRow("non-ASCII") << "/opt/ŘÍDÍCÍ"
                               << "Řídící";
    // The first dot is the first character here, so nothing is left before it and the title is
    // empty.
    QTest::newRow("leading dot") << "/opt/.hidden"
                                 << "";
}

void LayerTest::Title()
{
    QFETCH(QString, programFile);
    QFETCH(QString, title);
    QCOMPARE(vcl::TitleForProgramFile(programFile), title);
}

// A full stop is added when the last character's code is above that of '.', 0x2E. The rows stand
// close on both sides of that limit: '-' is 0x2D and gets none, '/' is 0x2F and gets one. An empty
// message has no last character and stays empty.
void LayerTest::ErrorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Cannot open file x"
                            << "Cannot open file x.";
    QTest::newRow("digit") << "Cannot open file mapa01"
                           << "Cannot open file mapa01.";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("below the full stop: ')'") << "Cannot open file (x)"
                                              << "Cannot open file (x)";
    QTest::newRow("below the full stop: '-'") << "a-"
                                              << "a-";
    QTest::newRow("just above the full stop: '/'") << "Cannot open file /tmp/"
                                                   << "Cannot open file /tmp/.";
    QTest::newRow("non-ASCII letter") << "Chyba: soubor ř"
                                      << "Chyba: soubor ř.";
    QTest::newRow("empty") << ""
                           << "";
}

void LayerTest::ErrorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(vcl::ErrorBoxText(message), shown);
}

void LayerTest::IntegerOf_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isInteger");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "17" << true << 17;
    QTest::newRow("plus") << "+17" << true << 17;
    QTest::newRow("minus") << "-4" << true << -4;
    QTest::newRow("leading zeros") << "0018" << true << 18;
    QTest::newRow("largest") << "2147483647" << true << 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int: -2147483648 would have a
    // wider type, and the value put into a row must have the type of its column.
    QTest::newRow("smallest") << "-2147483648" << true << -2147483647 - 1;
    // One above the largest int: the reader has to refuse it, not wrap round or stop at the limit.
    QTest::newRow("too large") << "2147483648" << false << 0;
    QTest::newRow("far too large") << "99999999999999999999999" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("sign only") << "-" << false << 0;
    QTest::newRow("decimal") << "1.5" << false << 0;
    QTest::newRow("two signs") << "+-3" << false << 0;
    QTest::newRow("trailing sign") << "3-" << false << 0;
    QTest::newRow("letters") << "abc" << false << 0;
    QTest::newRow("space") << " 15" << false << 0;
    // Unicode counts these as decimal digits, and QChar::isDigit accepts them, so only a check for
    // '0' to '9' turns them away.
    QTest::newRow("non-ASCII digit") << QString::fromUtf8("١٥") << false << 0;
}

void LayerTest::IntegerOf()
{
    QFETCH(QString, text);
    QFETCH(bool, isInteger);
    QFETCH(int, value);
    const std::optional<int> read = vcl::IntegerOf(text);
    QCOMPARE(read.has_value(), isInteger);
    // In the refused rows the value column is only a filler, and the optional holds nothing that
    // could be read.
    if (isInteger)
        QCOMPARE(*read, value);
}

void LayerTest::EditRaisesChangeOnlyOnRealChange()
{
    vcl::TEdit edit(nullptr);
    // Set before the handler is attached, so this first text is not recorded.
    edit.SetText(QStringLiteral("design"));
    QStringList seen;
    edit.OnChange = [&](vcl::TObject* sender) {
        QCOMPARE(sender, static_cast<vcl::TObject*>(&edit));
        seen << edit.Text();
    };

    // The text already there is set again, which must not raise the event.
    edit.SetText(QStringLiteral("design"));
    QCOMPARE(seen, QStringList());
    // Raised before SetText returns, with the new text already in place.
    edit.SetText(QStringLiteral("other"));
    QCOMPARE(seen, QStringList{"other"});

    edit.show();
    edit.setFocus();
    // Puts the cursor behind the last letter without selecting, so that Backspace takes the "r" of
    // "other" and the typed "R" lands in its place.
    edit.end(false);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClicks(&edit, QStringLiteral("R"));
    QCOMPARE(seen, (QStringList{"other", "othe", "otheR"}));
    // Deleting the whole selection is one change, straight to the empty text, not one for each
    // letter.
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Delete);
    QCOMPARE(seen.last(), QString());
    // Retyping what was there is still a change from the empty text.
    QTest::keyClicks(&edit, QStringLiteral("x"));
    QCOMPARE(seen, (QStringList{"other", "othe", "otheR", "", "x"}));
}

namespace {

const QColor WallColor(0x20, 0x20, 0x20);
const QColor PathColor(0xf0, 0xf0, 0xe0);
const QColor GoalColor(0xd0, 0x30, 0x30);

// The colour in the middle of a cell, read from a rendering of the viewport.
QColor CellCentre(const QImage& image, const vcl::TStringGrid& grid, int col, int row)
{
    const QRect cell = grid.CellRect(col, row);
    return image.pixelColor(cell.center());
}

// Grabbing paints the viewport anew, so the image shows the cells as they are now. Its pixels
// match the coordinates of CellRect at a device pixel ratio of 1.
QImage Render(vcl::TStringGrid& grid)
{
    return grid.viewport()->grab().toImage();
}

} // namespace

void LayerTest::GridPaintsCellsAtTheirPitchFromTheScrolledOrigin()
{
    vcl::TStringGrid grid(nullptr);
    grid.resize(200, 150);
    // Both colours of a cell are the same, so nothing drawn in either of them can alter the pixel
    // read at its centre.
    grid.SetCellColors(' ', PathColor, PathColor);
    grid.SetCellColors('\x01', WallColor, WallColor);
    grid.SetCellColors('\x02', GoalColor, GoalColor);
    grid.SetDefaultColWidth(15);
    grid.SetDefaultRowHeight(15);
    map::Grid& cells = grid.Grid();
    cells.SetRowCount(40);
    cells.SetColCount(40);
    for (int row = 0; row < 40; ++row)
        cells.SetRowCells(row, std::string(40, ' '));
    cells.SetCell(2, 0, '\x01');
    cells.SetCell(3, 2, '\x02');
    grid.show();

    QImage image = Render(grid);
    // The pitch is the cell size plus the one-pixel line: 3 * 16 = 48 and 2 * 16 = 32.
    QCOMPARE(grid.CellRect(3, 2), QRect(48, 32, 15, 15));
    QCOMPARE(CellCentre(image, grid, 2, 0), WallColor);
    QCOMPARE(CellCentre(image, grid, 1, 0), PathColor);
    QCOMPARE(CellCentre(image, grid, 3, 2), GoalColor);
    // The one-pixel line right of and below each cell is neither cell.
    QVERIFY(image.pixelColor(47, 5) != WallColor && image.pixelColor(47, 5) != PathColor);
    // Wall cell (2, 0) covers x 32 to 46 and y 0 to 14, so x 47 and y 15 are the lines beside it.
    QVERIFY(image.pixelColor(37, 15) != WallColor && image.pixelColor(37, 15) != PathColor);

    // Scrolling by whole cells: the goal now sits two columns and one row nearer the corner.
    grid.horizontalScrollBar()->setValue(1);
    grid.verticalScrollBar()->setValue(1);
    QCOMPARE(grid.LeftCol(), 1);
    QCOMPARE(grid.TopRow(), 1);
    image = Render(grid);
    // Measured from the first visible cell: (3 - 1) * 16 = 32 across and (2 - 1) * 16 = 16 down.
    QCOMPARE(grid.CellRect(3, 2).topLeft(), QPoint(32, 16));
    QCOMPARE(CellCentre(image, grid, 3, 2), GoalColor);
    QCOMPARE(image.pixelColor(7, 7), PathColor);

    // A new cell size moves every cell.
    grid.SetDefaultColWidth(20);
    grid.SetDefaultRowHeight(20);
    image = Render(grid);
    // The scrolled origin stays at (1, 1) while the pitch grows to 21, so the goal starts at 2 *
    // 21 = 42 and 1 * 21 = 21, and x 41 is the line to its left.
    QCOMPARE(grid.CellRect(3, 2), QRect(42, 21, 20, 20));
    QCOMPARE(image.pixelColor(52, 31), GoalColor);
    QVERIFY(image.pixelColor(41, 31) != GoalColor);

    // A cell written after the last paint shows in the next one.
    cells.SetCell(2, 1, '\x01');
    QCOMPARE(CellCentre(Render(grid), grid, 2, 1), WallColor);

    // Beyond a small map lies neither cell colour.
    cells.SetColCount(3);
    cells.SetRowCount(2);
    // Three columns and two rows take 63 x 42 pixels and fit into the view, so the earlier
    // scrolling has to be undone.
    QCOMPARE(grid.LeftCol(), 0);
    QCOMPARE(grid.TopRow(), 0);
    image = Render(grid);
    QCOMPARE(CellCentre(image, grid, 2, 0), WallColor);
    // Cell (3, 3) is not on the map, but by the pitch its place starts at (63, 63), still inside
    // the view, so there is a pixel to read.
    const QColor beyond = CellCentre(image, grid, 3, 3);
    QVERIFY(beyond != WallColor && beyond != PathColor && beyond != GoalColor);
}

void LayerTest::GridSelectsABlockWithTheMouse()
{
    vcl::TStringGrid grid(nullptr);
    grid.resize(300, 300);
    grid.SetDefaultColWidth(15);
    grid.SetDefaultRowHeight(15);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QWidget* view = grid.viewport();

    // Mouse events go to the viewport, whose coordinates CellRect gives; the keys further down go
    // to the grid itself.
    QTest::mousePress(view, Qt::LeftButton, {}, grid.CellRect(1, 1).center());
    QTest::mouseMove(view, grid.CellRect(3, 2).center());
    QTest::mouseRelease(view, Qt::LeftButton, {}, grid.CellRect(3, 2).center());
    QCOMPARE(grid.Selection(), QRect(QPoint(1, 1), QPoint(3, 2)));
    // The current cell is the one where the drag ended, not the one where it began.
    QCOMPARE(grid.CurrentCell(), QPoint(3, 2));

    // A click anywhere starts afresh; Shift extends from the anchor; the keys move the current cell.
    QTest::mouseClick(view, Qt::LeftButton, {}, grid.CellRect(5, 5).center());
    QCOMPARE(grid.Selection(), QRect(5, 5, 1, 1));
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, grid.CellRect(4, 7).center());
    // The anchor is (5, 5) and the click lands to the left of it and below, so the block is put in
    // order: columns 4 to 5, rows 5 to 7.
    QCOMPARE(grid.Selection(), QRect(QPoint(4, 5), QPoint(5, 7)));
    QTest::keyClick(&grid, Qt::Key_Right);
    // The key moves on from the clicked cell (4, 7), not from the anchor, and the block shrinks to
    // the one cell reached.
    QCOMPARE(grid.Selection(), QRect(5, 7, 1, 1));
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    // No size was set, so this last cell also shows the default of 255 columns and 255 rows.
    QCOMPARE(grid.CurrentCell(), QPoint(254, 254));
    // The current cell is kept in view.
    QVERIFY(grid.CellRect(254, 254).intersects(view->rect()));
    QVERIFY(grid.LeftCol() > 0);
}

void LayerTest::GridKeepsSelectionInsideAShrunkGrid()
{
    vcl::TStringGrid grid(nullptr);
    grid.resize(300, 300);
    grid.show();
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    grid.Grid().SetRowCount(3);
    grid.Grid().SetColCount(5);
    // The current cell was the last of the large grid, far outside the new one; it has to be
    // pulled back to the last of 5 columns and 3 rows.
    QCOMPARE(grid.CurrentCell(), QPoint(4, 2));
    QVERIFY(QRect(0, 0, 5, 3).contains(grid.Selection()));
    QVERIFY(!grid.viewport()->grab().isNull());
}

void LayerTest::FailedLoadKeepsTheLines()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile file(folder.filePath(QStringLiteral("mapa.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The second line holds bytes above 0x7F that are not valid UTF-8. The file is opened without
    // the Text flag, so the CR LF goes out as written.
    file.write("ab\r\n\xE8\x9E\r\n");
    file.close();

    vcl::TMemo memo(nullptr);
    memo.Lines().LoadFromFile(file.fileName());
    // The CR LF at the end closes the second line and does not begin a third.
    QCOMPARE(memo.Lines().Count(), std::size_t{2});
    QCOMPARE(memo.Lines().Line(1), std::string_view("\xE8\x9E"));

    const QString missing = folder.filePath(QStringLiteral("chybí.txt"));
    try {
        memo.Lines().LoadFromFile(missing);
        QFAIL("a missing file loaded");
    } catch (const files::OpenError& error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Cannot open file ") + missing);
    }
    // The first load's lines must still be there, so a load may not clear them before the file has
    // been opened.
    QCOMPARE(memo.Lines().Count(), std::size_t{2});
    QCOMPARE(memo.Lines().Line(0), std::string_view("ab"));
}

void LayerTest::DisabledMemoShowsItsLinesAndTakesNoFocus()
{
    QWidget window;
    auto* memo = new vcl::TMemo(&window);
    auto* other = new vcl::TEdit(&window);
    other->move(0, 100);
    memo->Lines().Add(QStringLiteral("Legenda"));
    memo->Lines().Add(QStringLiteral("C   cíl"));
    memo->SetEnabled(false);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(memo->toPlainText(), QStringLiteral("Legenda\nC   cíl"));

    // The edit holds the focus first, so the calls and the click below are real attempts to take
    // it away.
    other->setFocus();
    memo->setFocus();
    QVERIFY(!memo->hasFocus());
    QTest::mouseClick(memo->viewport(), Qt::LeftButton);
    QTest::keyClicks(memo, QStringLiteral("zz"));
    QVERIFY(!memo->hasFocus());
    // The stored lines and the text on show are checked separately, as one could change without
    // the other.
    QCOMPARE(memo->Lines().Count(), std::size_t{2});
    QCOMPARE(memo->toPlainText(), QStringLiteral("Legenda\nC   cíl"));

    // A visible memo follows lines added from code once the event is done.
    memo->Lines().Add(QStringLiteral("A"));
    // The shown text is brought up to date later, from the event loop, which QTRY_COMPARE keeps
    // running while it waits for the match.
    QTRY_COMPARE(memo->toPlainText(), QStringLiteral("Legenda\nC   cíl\nA"));
}

// Written out instead of QTEST_MAIN because the tests need the layer's own application object,
// which must exist before the first widget. The exit code is that of qExec, 0 when no test failed.
int main(int argc, char** argv)
{
    vcl::TApplication application(argc, argv);
    LayerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LayerTest.moc"
