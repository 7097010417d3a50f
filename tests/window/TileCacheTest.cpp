// The grid's tile cache and tile copier on their own: when tiles are drawn and drawn anew, and a block
// of tiles copied into an image pixel for pixel as the tiles say, wherever the block starts and ends.
#include <QtTest>

#include <QImage>
#include <QPainter>

#include <vector>

#include "vcl/TileCache.h"

namespace {

// Every pixel of a tile tells which tile and which pixel of it it is, so that any pixel copied from the
// wrong tile, line or column shows.
QRgb PixelOf(int tile, int x, int y)
{
    return qRgb(tile * 40 + 20, x, y);
}

QImage TileImage(int tile, QSize pitch)
{
    QImage image(pitch, QImage::Format_RGB32);
    for (int y = 0; y < pitch.height(); ++y)
        for (int x = 0; x < pitch.width(); ++x)
            image.setPixel(x, y, PixelOf(tile, x, y));
    return image;
}

} // namespace

class TileCacheTest : public QObject {
    Q_OBJECT

private slots:
    void TilesAreDrawnOnceUntilForgotten();
    void BlockIsCopiedAsItsTilesSay_data();
    void BlockIsCopiedAsItsTilesSay();
};

void TileCacheTest::TilesAreDrawnOnceUntilForgotten()
{
    int drawn = 0;
    vcl::TileCache cache([&drawn](QPainter& painter, vcl::TileKey key) {
        ++drawn;
        painter.fillRect(QRect(0, 0, 4, 3), QColor(key.character, key.shade, 0));
    });
    cache.SetSize(QSize(4, 3));
    const vcl::TileKey wall{'X', 0};
    const vcl::TileKey shadedWall{'X', 5};
    const uchar* bits = cache.Bits(wall);
    QCOMPARE(cache.Tile(wall).constBits(), bits);
    cache.Tile(shadedWall);
    cache.Tile(wall);
    QCOMPARE(drawn, 2);
    QCOMPARE(cache.Tile(shadedWall).pixelColor(1, 1), QColor('X', 5, 0));

    // The same size again keeps the tiles; another size, another ratio or a forget draws them anew.
    cache.SetSize(QSize(4, 3));
    cache.Tile(wall);
    QCOMPARE(drawn, 2);
    cache.SetSize(QSize(6, 3));
    QCOMPARE(cache.Tile(wall).size(), QSize(6, 3));
    QCOMPARE(drawn, 3);
    cache.SetRatio(2);
    QCOMPARE(cache.Tile(wall).size(), QSize(12, 6));
    QCOMPARE(cache.Tile(wall).devicePixelRatio(), 2.0);
    QCOMPARE(drawn, 4);
    cache.Forget();
    cache.Tile(wall);
    QCOMPARE(drawn, 5);
}

void TileCacheTest::BlockIsCopiedAsItsTilesSay_data()
{
    // Tile widths that take each way of copying a tile's line: shorter than one wide move, one move and
    // an overlapping one, several, and wider than any width known when compiling. The rectangles start
    // and end on tile edges and inside tiles.
    QTest::addColumn<QSize>("pitch");
    QTest::addColumn<QRect>("rect");
    QTest::newRow("3 px, whole tiles") << QSize(3, 2) << QRect(0, 0, 15, 6);
    QTest::newRow("3 px, inside tiles") << QSize(3, 2) << QRect(1, 1, 11, 4);
    QTest::newRow("14 px, whole tiles") << QSize(14, 5) << QRect(0, 0, 70, 15);
    QTest::newRow("14 px, inside tiles") << QSize(14, 5) << QRect(5, 3, 52, 9);
    QTest::newRow("14 px, inside one tile") << QSize(14, 5) << QRect(16, 6, 9, 2);
    QTest::newRow("14 px, one column") << QSize(14, 5) << QRect(27, 0, 1, 15);
    QTest::newRow("41 px, inside tiles") << QSize(41, 3) << QRect(7, 1, 150, 7);
    QTest::newRow("70 px, inside tiles") << QSize(70, 3) << QRect(69, 2, 142, 6);
}

void TileCacheTest::BlockIsCopiedAsItsTilesSay()
{
    QFETCH(QSize, pitch);
    QFETCH(QRect, rect);
    // Four tiles, laid out as rows of tile numbers over a view of five columns and three rows of them.
    std::vector<QImage> tiles;
    for (int tile = 0; tile < 4; ++tile)
        tiles.push_back(TileImage(tile, pitch));
    const int layout[3][5] = {{0, 1, 2, 3, 0}, {3, 3, 1, 0, 2}, {2, 0, 0, 1, 3}};
    const int firstCol = rect.left() / pitch.width();
    const int firstRow = rect.top() / pitch.height();
    const int cols = rect.right() / pitch.width() - firstCol + 1;
    std::vector<const uchar*> blockTiles;
    for (int row = firstRow; row <= rect.bottom() / pitch.height(); ++row)
        for (int col = firstCol; col < firstCol + cols; ++col)
            blockTiles.push_back(tiles[static_cast<std::size_t>(layout[row][col])].constBits());

    const QRgb untouched = qRgb(1, 2, 3);
    QImage target(5 * pitch.width() + 3, 3 * pitch.height() + 2, QImage::Format_RGB32);
    target.fill(untouched);
    // The view starts one pixel into the image, as a widget's does in its window.
    const QPoint origin(1, 1);
    uchar* view = target.bits() + origin.y() * target.bytesPerLine() + origin.x() * 4;
    vcl::CopyTileBlock(vcl::TileBlock{view, target.bytesPerLine(), rect,
                                      QPoint(firstCol * pitch.width(), firstRow * pitch.height()), pitch,
                                      blockTiles.data(), cols, tiles.front().bytesPerLine()});

    for (int y = 0; y < target.height(); ++y) {
        for (int x = 0; x < target.width(); ++x) {
            const QPoint at = QPoint(x, y) - origin;
            const QRgb expected = rect.contains(at) ? PixelOf(layout[at.y() / pitch.height()][at.x() / pitch.width()],
                                                              at.x() % pitch.width(), at.y() % pitch.height())
                                                    : untouched;
            if (target.pixel(x, y) != expected)
                QFAIL(qPrintable(QStringLiteral("pixel %1, %2 of the view").arg(at.x()).arg(at.y())));
        }
    }
}

QTEST_MAIN(TileCacheTest)
#include "TileCacheTest.moc"
