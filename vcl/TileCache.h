#pragma once
// Cells painted as copies of prebuilt images: every cell of one character and one selection shade looks
// the same, so its pixels are drawn once and copied wherever such a cell is in view. Copying rows of
// tiles straight into the window's image is what keeps a full repaint near the cost of filling the area.
#include <cstddef>
#include <functional>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

class QPainter;

namespace vcl {

// Which tile a cell is painted with. 0 <= shade < TileCache::ShadeCount.
struct TileKey {
    unsigned char character;
    int shade;
};

// One image per character and shade, built when first asked for and kept until forgotten.
class TileCache {
public:
    static constexpr int ShadeCount = 16;
    // Draws one tile, in logical pixels from (0, 0), onto a painter of a fresh image of the tiles' size.
    using DrawTile = std::function<void(QPainter& painter, TileKey key)>;

    explicit TileCache(DrawTile draw);

    // Logical pixels of every tile, and device pixels per logical one; a change forgets every tile.
    void SetSize(QSize size);
    void SetRatio(qreal ratio);
    qreal Ratio() const { return ratio_; }
    // Drops every tile, so that each is drawn anew when next asked for.
    void Forget();

    const QImage& Tile(TileKey key);
    // The tile's pixels; the same line length for every tile until forgotten.
    const uchar* Bits(TileKey key)
    {
        const uchar* bits = bits_[IndexOf(key)];
        return bits ? bits : Tile(key).constBits();
    }
    qsizetype BytesPerLine() { return Tile(TileKey{0, 0}).bytesPerLine(); }

private:
    static std::size_t IndexOf(TileKey key)
    {
        return std::size_t{key.character} * ShadeCount + static_cast<std::size_t>(key.shade);
    }

    DrawTile draw_;
    QSize size_;
    qreal ratio_ = 1;
    std::vector<QImage> tiles_ = std::vector<QImage>(256 * ShadeCount);
    // Beside the tiles their pixels, for the copy loop, which looks one up for every cell it paints.
    std::vector<const uchar*> bits_ = std::vector<const uchar*>(256 * ShadeCount);
    std::vector<std::size_t> built_;
};

// The image a raster painter writes into, when its pixels can take tiles copied in as they are: four
// bytes a pixel with the tiles' byte order, no scaling, and an image that nothing else shares. `origin`
// receives where the painter's (0, 0) lies in the image.
QImage* CopyTarget(QPainter& painter, QPoint* origin);

// A block of the view painted with tiles: every pixel line of `rect` is made of the tiles of its row.
struct TileBlock {
    uchar* view;               // the target's pixel at view (0, 0), four bytes a pixel
    qsizetype stride;          // bytes per line of the target
    QRect rect;                // the view pixels to write
    QPoint firstTile;          // the view pixel where the first row's first tile begins, at or above-left of rect
    QSize pitch;               // every tile's size in pixels
    const uchar* const* tiles; // the rows of tiles, top to bottom, tilesPerRow each, left to right
    int tilesPerRow;
    qsizetype tileStride; // bytes per line of every tile
};

// Copies the block, line by line: each line's tiles are a few wide moves each, straight into the target.
void CopyTileBlock(const TileBlock& block);

} // namespace vcl
