#include "vcl/TileCache.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <QPaintEngine>
#include <QPainter>

namespace vcl {
namespace {

constexpr int BytesPerPixel = 4;

using CopyWholeTiles = void (*)(uchar* line, const uchar* const* tiles, int count, qsizetype offset);

// With the width known when compiling, each tile's line is a few moves instead of a call.
template <int Width>
void CopyWholeTilesOf(uchar* line, const uchar* const* tiles, int count, qsizetype offset)
{
    constexpr std::size_t bytes = std::size_t{Width} * BytesPerPixel;
    for (int i = 0; i < count; ++i)
        std::memcpy(line + i * bytes, tiles[i] + offset, bytes);
}

template <std::size_t... Widths>
constexpr std::array<CopyWholeTiles, sizeof...(Widths)> CopiersFor(std::index_sequence<Widths...>)
{
    return {&CopyWholeTilesOf<static_cast<int>(Widths)>...};
}

// Cell sizes up to 64 pixels with their line; larger ones copy with a run-time width.
constexpr std::size_t CopierCount = 65;

#if defined(__x86_64__)
// The same with 32-byte moves where the processor has them: a tile's line of 32 to 64 bytes is two
// moves, the second overlapping the first where the width is not a multiple of 32, instead of four
// 16-byte ones. The window writes each pixel of a full repaint once, so the moves are its cost.
template <int Width>
[[gnu::target("avx2")]] void CopyWholeTilesWideOf(uchar* line, const uchar* const* tiles, int count, qsizetype offset)
{
    constexpr std::size_t bytes = std::size_t{Width} * BytesPerPixel;
    if constexpr (bytes < 32) {
        for (int i = 0; i < count; ++i)
            std::memcpy(line + i * bytes, tiles[i] + offset, bytes);
    } else {
        for (int i = 0; i < count; ++i) {
            const uchar* from = tiles[i] + offset;
            uchar* to = line + i * bytes;
            for (std::size_t k = 0; k + 32 < bytes; k += 32)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + k),
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + k)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + bytes - 32),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + bytes - 32)));
        }
    }
}

template <std::size_t... Widths>
constexpr std::array<CopyWholeTiles, sizeof...(Widths)> WideCopiersFor(std::index_sequence<Widths...>)
{
    return {&CopyWholeTilesWideOf<static_cast<int>(Widths)>...};
}

// Chosen while the program starts, before any paint; the processor's features are read first, as
// they may not be yet while static objects are made.
const std::array<CopyWholeTiles, CopierCount> Copiers = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? WideCopiersFor(std::make_index_sequence<CopierCount>{})
                                          : CopiersFor(std::make_index_sequence<CopierCount>{});
}();
#else
constexpr std::array<CopyWholeTiles, CopierCount> Copiers = CopiersFor(std::make_index_sequence<CopierCount>{});
#endif

} // namespace

TileCache::TileCache(DrawTile draw) : draw_(std::move(draw)) {}

void TileCache::SetSize(QSize size)
{
    if (size == size_)
        return;
    Forget();
    size_ = size;
}

void TileCache::SetRatio(qreal ratio)
{
    if (ratio == ratio_)
        return;
    Forget();
    ratio_ = ratio;
}

void TileCache::Forget()
{
    for (const std::size_t index : built_) {
        tiles_[index] = QImage();
        bits_[index] = nullptr;
    }
    built_.clear();
}

const QImage& TileCache::Tile(TileKey key)
{
    const std::size_t index = IndexOf(key);
    QImage& tile = tiles_[index];
    if (tile.isNull()) {
        tile = QImage(qRound(size_.width() * ratio_), qRound(size_.height() * ratio_), QImage::Format_RGB32);
        tile.setDevicePixelRatio(ratio_);
        {
            QPainter painter(&tile);
            draw_(painter, key);
        }
        bits_[index] = tile.constBits();
        built_.push_back(index);
    }
    return tile;
}

QImage* CopyTarget(QPainter& painter, QPoint* origin)
{
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
        engine->paintDevice()->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(engine->paintDevice());
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    if (!image->isDetached() || image->devicePixelRatio() != 1)
        return nullptr;
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxTranslate || transform.dx() != std::floor(transform.dx()) ||
        transform.dy() != std::floor(transform.dy()))
        return nullptr;
    *origin = QPoint(static_cast<int>(transform.dx()), static_cast<int>(transform.dy()));
    return image;
}

namespace {

// Writes pixels [x, xEnd) of one pixel line from a row of tiles, the first beginning at firstTileX.
void CopyLine(uchar* line, const uchar* const* tiles, int firstTileX, int x, int xEnd, int pitchX, qsizetype offset)
{
    const CopyWholeTiles copyWhole = pitchX < static_cast<int>(Copiers.size()) ? Copiers[pitchX] : nullptr;
    // A part of the first tile, the whole tiles, a part of the last one.
    if (x > firstTileX || xEnd < firstTileX + pitchX) {
        const int width = std::min(xEnd, firstTileX + pitchX) - x;
        std::memcpy(line + x * BytesPerPixel, tiles[0] + offset + (x - firstTileX) * BytesPerPixel,
                    std::size_t(width) * BytesPerPixel);
        x += width;
        ++tiles;
    }
    const int whole = (xEnd - x) / pitchX;
    if (copyWhole) {
        copyWhole(line + x * BytesPerPixel, tiles, whole, offset);
    } else {
        const std::size_t bytes = std::size_t(pitchX) * BytesPerPixel;
        for (int i = 0; i < whole; ++i)
            std::memcpy(line + x * BytesPerPixel + i * bytes, tiles[i] + offset, bytes);
    }
    x += whole * pitchX;
    tiles += whole;
    if (x < xEnd)
        std::memcpy(line + x * BytesPerPixel, *tiles + offset, std::size_t(xEnd - x) * BytesPerPixel);
}

} // namespace

void CopyTileBlock(const TileBlock& block)
{
    const QRect& rect = block.rect;
    const int pitchY = block.pitch.height();
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const int intoTiles = y - block.firstTile.y();
        const uchar* const* tiles = block.tiles + std::size_t(intoTiles / pitchY) * std::size_t(block.tilesPerRow);
        CopyLine(block.view + y * block.stride, tiles, block.firstTile.x(), rect.left(), rect.right() + 1,
                 block.pitch.width(), (intoTiles % pitchY) * block.tileStride);
    }
}

} // namespace vcl
