#include "vcl/TileCache.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include <QPaintEngine>
#include <QPainter>

namespace vcl {
namespace {

constexpr int BytesPerPixel = 4;

template <int Width>
void CopyWholeTilesOf(uchar* line, const uchar* const* tiles, int count, qsizetype offset)
{
    constexpr std::size_t bytes = std::size_t{Width} * BytesPerPixel;
    for (int i = 0; i < count; ++i)
        std::memcpy(line + i * bytes, tiles[i] + offset, bytes);
}

template <std::size_t... Widths>
constexpr auto CopiersFor(std::index_sequence<Widths...>)
{
    return std::array{&CopyWholeTilesOf<static_cast<int>(Widths)>...};
}

// Cell sizes up to 64 pixels with their line; larger ones copy with a run-time width.
constexpr auto Copiers = CopiersFor(std::make_index_sequence<65>{});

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

TileRowCopier::TileRowCopier(int pitch)
    : pitch_(pitch), copyWhole_(pitch >= 0 && pitch < static_cast<int>(Copiers.size()) ? Copiers[pitch] : nullptr)
{
}

void TileRowCopier::Copy(uchar* line, const uchar* const* tiles, int firstTileX, int x, int xEnd,
                         qsizetype offset) const
{
    // A part of the first tile, the whole tiles, a part of the last one.
    if (x > firstTileX || xEnd < firstTileX + pitch_) {
        const int width = std::min(xEnd, firstTileX + pitch_) - x;
        std::memcpy(line + x * BytesPerPixel, tiles[0] + offset + (x - firstTileX) * BytesPerPixel,
                    std::size_t(width) * BytesPerPixel);
        x += width;
        ++tiles;
    }
    const int whole = (xEnd - x) / pitch_;
    if (copyWhole_) {
        copyWhole_(line + x * BytesPerPixel, tiles, whole, offset);
    } else {
        const std::size_t bytes = std::size_t(pitch_) * BytesPerPixel;
        for (int i = 0; i < whole; ++i)
            std::memcpy(line + x * BytesPerPixel + i * bytes, tiles[i] + offset, bytes);
    }
    x += whole * pitch_;
    tiles += whole;
    if (x < xEnd)
        std::memcpy(line + x * BytesPerPixel, *tiles + offset, std::size_t(xEnd - x) * BytesPerPixel);
}

} // namespace vcl
