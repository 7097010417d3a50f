// The map's characters as readable as their colours promise: measured on the painted pixels, the strokes
// of every glyph of the legend and of every kind of cell reach 4.5:1 against their field. Half of a
// glyph's painted pixels at least must: smoothed edges may be lighter, thin strokes all smoothed may not.
#include <QtTest>

#include <QHash>
#include <QImage>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>

#include "WindowSupport.h"
#include "app/Main.h"
#include "car/CarState.h"
#include "vcl/Colors.h"

using testing_support::WriteFile;

namespace {

constexpr double Required = 4.5;

QRgb CommonestIn(const QImage& image, const QRect& rect)
{
    QHash<QRgb, int> counts;
    QRgb commonest = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (++counts[image.pixel(x, y)] > counts.value(commonest))
                commonest = image.pixel(x, y);
    return commonest;
}

// The median contrast against `field` of the pixels in `rect` that differ from it; 1 where none does.
double StrokeContrast(const QImage& image, const QRect& rect, QRgb field)
{
    std::vector<double> ink;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixel(x, y) != field)
                ink.push_back(vcl::ContrastRatio(QColor(image.pixel(x, y)), QColor(field)));
    if (ink.empty())
        return 1;
    std::sort(ink.begin(), ink.end());
    return ink[ink.size() / 2];
}

QString Report(const QString& what, double contrast)
{
    return QStringLiteral("%1: %2:1").arg(what).arg(contrast, 0, 'f', 2);
}

} // namespace

class ContrastTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void EveryLegendGlyphIsReadable();
    void EveryCellGlyphIsReadable_data();
    void EveryCellGlyphIsReadable();

private:
    TForm1* form_ = nullptr;
};

void ContrastTest::init()
{
    car::Car = car::CarState{};
    form_ = new TForm1();
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_));
}

void ContrastTest::cleanup()
{
    delete form_;
    form_ = nullptr;
}

void ContrastTest::EveryLegendGlyphIsReadable()
{
    vcl::TMemo& legend = *form_->MemoLegenda;
    const QImage image = legend.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb field = CommonestIn(image, image.rect());
    const QString text = legend.toPlainText();
    int glyphs = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i].isSpace())
            continue;
        QTextCursor at(legend.document());
        at.setPosition(i);
        const QRect before = legend.cursorRect(at);
        at.setPosition(i + 1);
        const QRect after = legend.cursorRect(at);
        if (after.top() != before.top())
            continue; // the glyph ends a wrapped line: its right edge is not known here
        const QRect glyph =
            QRect(QPoint(before.left(), before.top()), QPoint(after.left(), before.bottom())).intersected(image.rect());
        const double contrast = StrokeContrast(image, glyph, field);
        QVERIFY2(contrast >= Required, qPrintable(Report(QStringLiteral("„%1“ at %2").arg(text[i]).arg(i), contrast)));
        ++glyphs;
    }
    QVERIFY(glyphs > 50);
}

void ContrastTest::EveryCellGlyphIsReadable_data()
{
    QTest::addColumn<int>("cellSize");
    for (const int size : {13, 15, 20})
        QTest::newRow(qPrintable(QString::number(size))) << size;
}

void ContrastTest::EveryCellGlyphIsReadable()
{
    QFETCH(int, cellSize);
    QTemporaryDir folder;
    // Every character of the map, each on a cell of its own kind.
    const QString kinds = QStringLiteral("X.:SCA");
    form_->EdtMapa->SetText(WriteFile(folder, "mapa.txt", "X.:SCA\r\n"));
    QTest::mouseClick(form_->BtnNacist, Qt::LeftButton);
    form_->SERozmer->SetValue(cellSize);
    QTest::mouseClick(form_->BtnZmenit, Qt::LeftButton);
    const QImage image = form_->SGMapa->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int col = 0; col < kinds.size(); ++col) {
        // Inside the cell's edge, where the focus frame of the current cell is drawn.
        const QRect cell = form_->SGMapa->CellRect(col, 0).adjusted(1, 1, -1, -1);
        const QRgb field = CommonestIn(image, cell);
        const double contrast = StrokeContrast(image, cell, field);
        QVERIFY2(contrast >= Required, qPrintable(Report(QStringLiteral("„%1“").arg(kinds[col]), contrast)));
    }
}

QTEST_MAIN(ContrastTest)
#include "ContrastTest.moc"
