#include "vcl/StringGrid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include "vcl/StringGridAccessible.h"
#include "vcl/Windows1250.h"

namespace vcl {
namespace {

// Cells larger than this are drawn directly instead of from cached tiles.
constexpr int MaxCachedCellArea = 256 * 256;
constexpr int BytesPerPixel = 4;
// The vehicle's outline, inside its cell.
constexpr int OutlineWidth = 2;

// Copies one pixel row of `count` whole tiles, side by side, into `line`. With the width known when
// compiling, each tile's row is a few wide moves instead of a call: that is what keeps a full repaint
// near the cost of filling the area.
using CopyTileRows = void (*)(uchar* line, const uchar* const* tiles, int count, qsizetype offset);

template <int Width>
void CopyTileRowsOf(uchar* line, const uchar* const* tiles, int count, qsizetype offset)
{
    constexpr std::size_t bytes = std::size_t{Width} * BytesPerPixel;
    for (int i = 0; i < count; ++i)
        std::memcpy(line + i * bytes, tiles[i] + offset, bytes);
}

template <std::size_t... Widths>
constexpr std::array<CopyTileRows, sizeof...(Widths)> CopiersFor(std::index_sequence<Widths...>)
{
    return {&CopyTileRowsOf<static_cast<int>(Widths)>...};
}

// Cell sizes up to 64 pixels with their line; larger ones copy with a run-time width.
constexpr auto Copiers = CopiersFor(std::make_index_sequence<65>{});

void CopyTileRowsAnyWidth(int width, uchar* line, const uchar* const* tiles, int count, qsizetype offset)
{
    const std::size_t bytes = std::size_t(width) * BytesPerPixel;
    for (int i = 0; i < count; ++i)
        std::memcpy(line + i * bytes, tiles[i] + offset, bytes);
}

// The image a raster painter writes into, when its pixels can take tiles copied in as they are: four
// bytes a pixel with the tiles' byte order, no scaling, and an image that nothing else shares.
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

// The grid's scroll bars drawn with flat fills: the application style's gradients cost more than a whole
// repaint of the grid, and a bar is drawn anew on every scroll step and every change of the cell size.
// Sizes, parts and their places stay the base style's, so the window's layout and what a click on a
// bar does are unchanged.
class FlatScrollBarStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !bar) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const QPalette::ColorGroup group = GroupOf(*bar);
        const QColor groove = bar->palette.color(group, QPalette::Window).darker(107);
        const bool horizontal = bar->orientation == Qt::Horizontal;

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->fillRect(bar->rect, groove);
        DrawArrowButton(painter, *bar, SC_ScrollBarSubLine, horizontal ? Qt::LeftArrow : Qt::UpArrow, widget);
        DrawArrowButton(painter, *bar, SC_ScrollBarAddLine, horizontal ? Qt::RightArrow : Qt::DownArrow, widget);
        const QRect slider = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
        if (bar->maximum > bar->minimum && slider.isValid())
            DrawButtonFace(painter, *bar, SC_ScrollBarSlider, slider);
        DrawFrame(painter, bar->rect, OutlineOf(*bar));
        painter->restore();
    }

private:
    static QPalette::ColorGroup GroupOf(const QStyleOption& option)
    {
        return (option.state & State_Enabled) ? QPalette::Active : QPalette::Disabled;
    }

    static QColor OutlineOf(const QStyleOptionSlider& bar)
    {
        return bar.palette.color(GroupOf(bar), QPalette::Window).darker(140);
    }

    // A button's face, darker while `part` is held down, in its frame.
    static void DrawButtonFace(QPainter* painter, const QStyleOptionSlider& bar, SubControl part, const QRect& rect)
    {
        const bool pressed = (bar.activeSubControls & part) && (bar.state & State_Sunken);
        const QColor button = bar.palette.color(GroupOf(bar), QPalette::Button);
        painter->fillRect(rect, pressed ? button.darker(115) : button);
        DrawFrame(painter, rect, OutlineOf(bar));
    }

    static void DrawFrame(QPainter* painter, const QRect& rect, const QColor& color)
    {
        painter->fillRect(rect.x(), rect.y(), rect.width(), 1, color);
        painter->fillRect(rect.x(), rect.bottom(), rect.width(), 1, color);
        painter->fillRect(rect.x(), rect.y(), 1, rect.height(), color);
        painter->fillRect(rect.right(), rect.y(), 1, rect.height(), color);
    }

    void DrawArrowButton(QPainter* painter, const QStyleOptionSlider& bar, SubControl part, Qt::ArrowType arrow,
                         const QWidget* widget) const
    {
        const QRect rect = subControlRect(CC_ScrollBar, &bar, part, widget);
        if (!rect.isValid())
            return;
        DrawButtonFace(painter, bar, part, rect);

        // A solid triangle, half the button across, pointing out of the bar.
        const int half = std::max(2, std::min(rect.width(), rect.height()) / 4);
        const QPoint c = rect.center();
        QPolygon triangle;
        switch (arrow) {
        case Qt::UpArrow:
            triangle << QPoint(c.x() - half, c.y() + half / 2) << QPoint(c.x() + half, c.y() + half / 2)
                     << QPoint(c.x(), c.y() - half / 2 - 1);
            break;
        case Qt::DownArrow:
            triangle << QPoint(c.x() - half, c.y() - half / 2) << QPoint(c.x() + half, c.y() - half / 2)
                     << QPoint(c.x(), c.y() + half / 2 + 1);
            break;
        case Qt::LeftArrow:
            triangle << QPoint(c.x() + half / 2, c.y() - half) << QPoint(c.x() + half / 2, c.y() + half)
                     << QPoint(c.x() - half / 2 - 1, c.y());
            break;
        default:
            triangle << QPoint(c.x() - half / 2, c.y() - half) << QPoint(c.x() - half / 2, c.y() + half)
                     << QPoint(c.x() + half / 2 + 1, c.y());
            break;
        }
        painter->setPen(Qt::NoPen);
        painter->setBrush(bar.palette.color(GroupOf(bar), QPalette::ButtonText));
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->drawPolygon(triangle);
        painter->setRenderHint(QPainter::Antialiasing, false);
    }
};

} // namespace

TStringGrid::TStringGrid(QWidget* parent) : TControl<QAbstractScrollArea>(parent)
{
    InstallStringGridAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    horizontalScrollBar()->setTracking(true);
    verticalScrollBar()->setTracking(true);
    // Over a fresh instance of the application's style: a proxy owns its base, and the application's
    // own style is not the grid's to own.
    if (QStyle* base = QStyleFactory::create(QApplication::style()->name())) {
        auto* barStyle = new FlatScrollBarStyle(base);
        barStyle->setParent(this);
        horizontalScrollBar()->setStyle(barStyle);
        verticalScrollBar()->setStyle(barStyle);
    }
    grid_.SetListener(this);
    UpdateScrollBars();
}

TStringGrid::~TStringGrid()
{
    grid_.SetListener(nullptr);
}

void TStringGrid::SetDefaultColWidth(int width)
{
    width = std::max(width, 0);
    if (width == colWidth_)
        return;
    colWidth_ = width;
    // The tiles are rebuilt when next painted, so that setting both sizes builds them once.
    ForgetTiles();
    UpdateAll();
    UpdateScrollBars();
}

void TStringGrid::SetDefaultRowHeight(int height)
{
    height = std::max(height, 0);
    if (height == rowHeight_)
        return;
    rowHeight_ = height;
    ForgetTiles();
    UpdateAll();
    UpdateScrollBars();
}

int TStringGrid::LeftCol() const
{
    return horizontalScrollBar()->value();
}

int TStringGrid::TopRow() const
{
    return verticalScrollBar()->value();
}

bool TStringGrid::IsCellFullyVisible(QPoint cell) const
{
    return cell.x() >= LeftCol() && cell.x() < LeftCol() + FullyVisibleCols() && cell.y() >= TopRow() &&
           cell.y() < TopRow() + FullyVisibleRows();
}

QRect TStringGrid::Selection() const
{
    return QRect(QPoint(std::min(anchor_.x(), current_.x()), std::min(anchor_.y(), current_.y())),
                 QPoint(std::max(anchor_.x(), current_.x()), std::max(anchor_.y(), current_.y())));
}

QRect TStringGrid::CellRect(int col, int row) const
{
    return QRect((col - LeftCol()) * PitchX(), (row - TopRow()) * PitchY(), colWidth_, rowHeight_);
}

std::optional<QPoint> TStringGrid::CellUnder(QPoint position) const
{
    if (!viewport()->rect().contains(position))
        return std::nullopt;
    const QPoint cell(LeftCol() + position.x() / PitchX(), TopRow() + position.y() / PitchY());
    if (!IsInGrid(cell) || !CellRect(cell.x(), cell.y()).contains(position))
        return std::nullopt;
    return cell;
}

void TStringGrid::SetCellColors(char c, const QColor& background, const QColor& text)
{
    cellColors_[static_cast<unsigned char>(c)] = CellColors{background, text};
    ForgetTiles();
    UpdateAll();
}

TStringGrid::CellColors TStringGrid::ColorsOf(char c) const
{
    if (const auto& colors = cellColors_[static_cast<unsigned char>(c)])
        return *colors;
    return CellColors{palette().color(QPalette::Base), palette().color(QPalette::Text)};
}

void TStringGrid::SetVehicleCell(std::optional<QPoint> cell)
{
    if (cell && !IsInGrid(*cell))
        cell.reset();
    if (cell == vehicle_)
        return;
    if (vehicle_)
        UpdateCells(QRect(*vehicle_, QSize(1, 1)));
    vehicle_ = cell;
    if (!vehicle_)
        return;
    UpdateCells(QRect(*vehicle_, QSize(1, 1)));
    ScrollIntoView(*vehicle_);
    vehicleMovedLast_ = true;
    AnnounceFocusedCell(*this, *vehicle_);
}

QColor TStringGrid::VehicleOutlineColor() const
{
    return vehicleOutline_.isValid() ? vehicleOutline_ : palette().color(QPalette::Text);
}

void TStringGrid::SetVehicleOutlineColor(const QColor& color)
{
    vehicleOutline_ = color;
    if (vehicle_)
        UpdateCells(QRect(*vehicle_, QSize(1, 1)));
}

bool TStringGrid::IsInGrid(QPoint cell) const
{
    return cell.x() >= 0 && cell.y() >= 0 && cell.x() < grid_.ColCount() && cell.y() < grid_.RowCount();
}

int TStringGrid::FullyVisibleCols() const
{
    return std::max(1, (viewport()->width() + LineWidth) / PitchX());
}

int TStringGrid::FullyVisibleRows() const
{
    return std::max(1, (viewport()->height() + LineWidth) / PitchY());
}

void TStringGrid::UpdateScrollBars()
{
    // Decide on the bars from the whole area first: a map that fits without them gets none, even
    // though with both bars shown it would seem to need each of them.
    const QRect area = contentsRect();
    const int barExtent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const long long mapWidth = static_cast<long long>(grid_.ColCount()) * PitchX() - LineWidth;
    const long long mapHeight = static_cast<long long>(grid_.RowCount()) * PitchY() - LineWidth;
    int width = area.width();
    int height = area.height();
    bool horizontalNeeded = mapWidth > width;
    bool verticalNeeded = mapHeight > height;
    if (horizontalNeeded)
        height -= barExtent;
    if (!verticalNeeded && mapHeight > height)
        verticalNeeded = true;
    if (verticalNeeded)
        width -= barExtent;
    if (!horizontalNeeded && mapWidth > width) {
        horizontalNeeded = true;
        height -= barExtent;
    }
    const int cols = std::max(1, (width + LineWidth) / PitchX());
    const int rows = std::max(1, (height + LineWidth) / PitchY());

    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, horizontalNeeded ? std::max(1, grid_.ColCount() - cols) : 0);
    horizontal->setPageStep(cols);
    horizontal->setSingleStep(1);
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, verticalNeeded ? std::max(1, grid_.RowCount() - rows) : 0);
    vertical->setPageStep(rows);
    vertical->setSingleStep(1);
}

void TStringGrid::GridResized()
{
    const QPoint last(grid_.ColCount() - 1, grid_.RowCount() - 1);
    anchor_ = QPoint(std::min(anchor_.x(), last.x()), std::min(anchor_.y(), last.y()));
    current_ = QPoint(std::min(current_.x(), last.x()), std::min(current_.y(), last.y()));
    if (vehicle_ && !IsInGrid(*vehicle_))
        vehicle_.reset();
    UpdateAll();
    UpdateScrollBars();
    AnnounceTableReset(*this);
}

void TStringGrid::CellsChanged(int col, int row, int count)
{
    UpdateCells(QRect(col, row, count, 1));
    AnnounceCellsChanged(*this, QRect(col, row, count, 1));
}

void TStringGrid::UpdateCells(const QRect& cells)
{
    // Only what is in view needs painting; the rest is read when it scrolls in.
    const QRect inView(LeftCol(), TopRow(), FullyVisibleCols() + 1, FullyVisibleRows() + 1);
    const QRect dirty = cells.intersected(inView);
    if (dirty.isEmpty())
        return;
    const QRect first = CellRect(dirty.left(), dirty.top());
    viewport()->update(first.x(), first.y(), dirty.width() * PitchX(), dirty.height() * PitchY());
}

void TStringGrid::UpdateAll()
{
    repaintingAll_ = true;
    viewport()->update();
}

QPoint TStringGrid::CellAt(QPoint position) const
{
    const int col = LeftCol() + std::max(position.x(), 0) / PitchX();
    const int row = TopRow() + std::max(position.y(), 0) / PitchY();
    return QPoint(std::min(col, grid_.ColCount() - 1), std::min(row, grid_.RowCount() - 1));
}

void TStringGrid::MoveCurrent(QPoint cell, bool extend)
{
    cell.setX(std::clamp(cell.x(), 0, grid_.ColCount() - 1));
    cell.setY(std::clamp(cell.y(), 0, grid_.RowCount() - 1));
    const QRect before = Selection();
    const QPoint previous = current_;
    current_ = cell;
    if (!extend)
        anchor_ = cell;
    UpdateCells(before);
    UpdateCells(Selection());
    ScrollIntoView(cell);
    if (current_ != previous)
        vehicleMovedLast_ = false;
    if (hasFocus() && current_ != previous)
        AnnounceFocusedCell(*this, current_);
}

void TStringGrid::ScrollIntoView(QPoint cell)
{
    QScrollBar* horizontal = horizontalScrollBar();
    if (cell.x() < horizontal->value())
        horizontal->setValue(cell.x());
    else if (cell.x() >= horizontal->value() + FullyVisibleCols())
        horizontal->setValue(cell.x() - FullyVisibleCols() + 1);
    QScrollBar* vertical = verticalScrollBar();
    if (cell.y() < vertical->value())
        vertical->setValue(cell.y());
    else if (cell.y() >= vertical->value() + FullyVisibleRows())
        vertical->setValue(cell.y() - FullyVisibleRows() + 1);
}

int TStringGrid::ShadeOf(int col, int row, const QRect& selection) const
{
    if (!selection.contains(col, row))
        return 0;
    // The current cell stays unshaded: it is shown by its focus frame, so that a lone current cell
    // looks like any other cell of its kind.
    int shade = QPoint(col, row) == current_ ? 0 : ShadeCell;
    const bool right = col < selection.right();
    const bool below = row < selection.bottom();
    if (right)
        shade |= ShadeRightLine;
    if (below)
        shade |= ShadeBottomLine;
    if (right && below)
        shade |= ShadeCorner;
    return shade;
}

void TStringGrid::DrawTile(QPainter& painter, unsigned char c, int shade) const
{
    const CellColors colors = ColorsOf(static_cast<char>(c));
    const QRect cell(0, 0, colWidth_, rowHeight_);
    painter.fillRect(cell, colors.background);
    if (c >= 0x20 && !cell.isEmpty()) {
        painter.save();
        painter.setClipRect(cell);
        painter.setPen(colors.text);
        painter.setFont(font());
        painter.drawText(cell, Qt::AlignCenter, QString(FromWindows1250(c)));
        painter.restore();
    }
    const QColor line = palette().color(QPalette::Mid);
    painter.fillRect(QRect(colWidth_, 0, LineWidth, PitchY()), line);
    painter.fillRect(QRect(0, rowHeight_, colWidth_, LineWidth), line);
    if (shade == 0)
        return;
    QColor highlight = palette().color(QPalette::Highlight);
    highlight.setAlpha(96);
    if (shade & ShadeCell)
        painter.fillRect(cell, highlight);
    if (shade & ShadeRightLine)
        painter.fillRect(QRect(colWidth_, 0, LineWidth, rowHeight_), highlight);
    if (shade & ShadeBottomLine)
        painter.fillRect(QRect(0, rowHeight_, colWidth_, LineWidth), highlight);
    if (shade & ShadeCorner)
        painter.fillRect(QRect(colWidth_, rowHeight_, LineWidth, LineWidth), highlight);
}

const QImage& TStringGrid::Tile(unsigned char c, int shade)
{
    const std::size_t index = static_cast<std::size_t>(c) * ShadeCount + static_cast<std::size_t>(shade);
    QImage& tile = tiles_[index];
    if (tile.isNull()) {
        tile = QImage(qRound(PitchX() * tileRatio_), qRound(PitchY() * tileRatio_), QImage::Format_RGB32);
        tile.setDevicePixelRatio(tileRatio_);
        {
            QPainter painter(&tile);
            DrawTile(painter, c, shade);
        }
        tileBits_[index] = tile.constBits();
        builtTiles_.push_back(index);
    }
    return tile;
}

void TStringGrid::ForgetTiles()
{
    for (const std::size_t index : builtTiles_) {
        tiles_[index] = QImage();
        tileBits_[index] = nullptr;
    }
    builtTiles_.clear();
}

void TStringGrid::paintEvent(QPaintEvent* event)
{
    const qreal ratio = viewport()->devicePixelRatioF();
    if (ratio != tileRatio_) {
        ForgetTiles();
        tileRatio_ = ratio;
    }
    if (event->rect().contains(viewport()->rect()))
        repaintingAll_ = false;
    QPainter painter(viewport());
    // The map's part of the view; everything right of it and below it is the window's colour.
    const long long mapWidth = static_cast<long long>(grid_.ColCount() - LeftCol()) * PitchX();
    const long long mapHeight = static_cast<long long>(grid_.RowCount() - TopRow()) * PitchY();
    const QRect map(0, 0, static_cast<int>(std::min<long long>(mapWidth, viewport()->width())),
                    static_cast<int>(std::min<long long>(mapHeight, viewport()->height())));
    const QColor beyond = palette().color(QPalette::Window);
    for (const QRect& rect : event->region()) {
        const QRect cells = rect.intersected(map);
        if (!cells.isEmpty())
            PaintCells(painter, cells);
        for (const QRect& outside : QRegion(rect).subtracted(map))
            painter.fillRect(outside, beyond);
    }
    PaintOverlays(painter, event->rect());
}

void TStringGrid::PaintCells(QPainter& painter, const QRect& area)
{
    if (colWidth_ * rowHeight_ > MaxCachedCellArea) {
        const QRect selection = Selection();
        const int left = LeftCol();
        const int top = TopRow();
        for (int row = top + area.top() / PitchY(); row <= top + area.bottom() / PitchY(); ++row) {
            for (int col = left + area.left() / PitchX(); col <= left + area.right() / PitchX(); ++col) {
                painter.save();
                painter.translate((col - left) * PitchX(), (row - top) * PitchY());
                DrawTile(painter, static_cast<unsigned char>(grid_.CharAt(col, row)), ShadeOf(col, row, selection));
                painter.restore();
            }
        }
        return;
    }
    if (!CopyCellsInto(painter, area))
        DrawCellsWithPainter(painter, area);
}

bool TStringGrid::CopyCellsInto(QPainter& painter, const QRect& area)
{
    QPoint origin;
    QImage* target = CopyTarget(painter, &origin);
    if (!target || tileRatio_ != 1)
        return false;
    // Only where the painter may paint: the region being repainted, less what covers this widget.
    QRegion allowed = QRegion(area.translated(origin)).intersected(target->rect());
    const QRegion clip = painter.paintEngine()->systemClip();
    if (!clip.isEmpty())
        allowed = allowed.intersected(clip);

    const QRect selection = Selection();
    const int left = LeftCol();
    const int top = TopRow();
    const int pitchX = PitchX();
    const int pitchY = PitchY();
    const CopyTileRows copyWhole = pitchX < static_cast<int>(Copiers.size()) ? Copiers[pitchX] : nullptr;
    uchar* bits = target->bits();
    const qsizetype stride = target->bytesPerLine();
    // Every tile has the same size and format, so the same line length.
    const qsizetype tileStride = Tile(0, 0).bytesPerLine();
    for (const QRect& device : allowed) {
        const QRect rect = device.translated(-origin);
        const int firstViewCol = rect.left() / pitchX;
        const int lastViewCol = rect.right() / pitchX;
        rowTiles_.resize(static_cast<std::size_t>(lastViewCol - firstViewCol + 1));
        for (int viewRow = rect.top() / pitchY; viewRow <= rect.bottom() / pitchY; ++viewRow) {
            const int row = top + viewRow;
            const bool rowSelected = row >= selection.top() && row <= selection.bottom();
            for (int i = 0; i < static_cast<int>(rowTiles_.size()); ++i) {
                const int col = left + firstViewCol + i;
                const auto c = static_cast<unsigned char>(grid_.CharAt(col, row));
                const int shade = rowSelected ? ShadeOf(col, row, selection) : 0;
                const uchar* built =
                    tileBits_[static_cast<std::size_t>(c) * ShadeCount + static_cast<std::size_t>(shade)];
                rowTiles_[static_cast<std::size_t>(i)] = built ? built : Tile(c, shade).constBits();
            }
            const int cellTop = viewRow * pitchY;
            const int yFrom = std::max(rect.top(), cellTop);
            const int yTo = std::min(rect.bottom(), cellTop + pitchY - 1);
            for (int y = yFrom; y <= yTo; ++y) {
                uchar* line = bits + (origin.y() + y) * stride + origin.x() * BytesPerPixel;
                const qsizetype offset = (y - cellTop) * tileStride;
                // A part of the first tile, the whole tiles, a part of the last one.
                int x = rect.left();
                const int xEnd = rect.right() + 1;
                const uchar* const* tiles = rowTiles_.data();
                const int firstCellX = firstViewCol * pitchX;
                if (x > firstCellX || xEnd < firstCellX + pitchX) {
                    const int width = std::min(xEnd, firstCellX + pitchX) - x;
                    std::memcpy(line + x * BytesPerPixel, tiles[0] + offset + (x - firstCellX) * BytesPerPixel,
                                std::size_t(width) * BytesPerPixel);
                    x += width;
                    ++tiles;
                }
                const int whole = (xEnd - x) / pitchX;
                if (copyWhole)
                    copyWhole(line + x * BytesPerPixel, tiles, whole, offset);
                else
                    CopyTileRowsAnyWidth(pitchX, line + x * BytesPerPixel, tiles, whole, offset);
                x += whole * pitchX;
                tiles += whole;
                if (x < xEnd)
                    std::memcpy(line + x * BytesPerPixel, *tiles + offset, std::size_t(xEnd - x) * BytesPerPixel);
            }
        }
    }
    return true;
}

void TStringGrid::DrawCellsWithPainter(QPainter& painter, const QRect& area)
{
    const QRect selection = Selection();
    const int left = LeftCol();
    const int top = TopRow();
    for (int row = top + area.top() / PitchY(); row <= top + area.bottom() / PitchY(); ++row) {
        const int y = (row - top) * PitchY();
        for (int col = left + area.left() / PitchX(); col <= left + area.right() / PitchX(); ++col) {
            const int x = (col - left) * PitchX();
            painter.drawImage(QPoint(x, y),
                              Tile(static_cast<unsigned char>(grid_.CharAt(col, row)), ShadeOf(col, row, selection)));
        }
    }
}

void TStringGrid::PaintOverlays(QPainter& painter, const QRect& area) const
{
    if (vehicle_ && IsInGrid(*vehicle_)) {
        const QRect cell = CellRect(vehicle_->x(), vehicle_->y());
        if (cell.intersects(area)) {
            const QColor color = VehicleOutlineColor();
            if (cell.width() <= 2 * OutlineWidth || cell.height() <= 2 * OutlineWidth) {
                painter.fillRect(cell, color);
            } else {
                const QRect inner = cell.adjusted(OutlineWidth, OutlineWidth, -OutlineWidth, -OutlineWidth);
                for (const QRect& part : QRegion(cell).subtracted(inner))
                    painter.fillRect(part, color);
            }
        }
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(CellRect(current_.x(), current_.y()).adjusted(0, 0, -1, -1));
    }
}

void TStringGrid::resizeEvent(QResizeEvent* event)
{
    TControl<QAbstractScrollArea>::resizeEvent(event);
    UpdateScrollBars();
}

void TStringGrid::changeEvent(QEvent* event)
{
    TControl<QAbstractScrollArea>::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::StyleChange) {
        ForgetTiles();
        UpdateAll();
    }
}

void TStringGrid::scrollContentsBy(int dx, int dy)
{
    // The pixels that stay in view move; only the cells scrolled in are painted.
    if (repaintingAll_)
        viewport()->update();
    else
        viewport()->scroll(dx * PitchX(), dy * PitchY());
}

void TStringGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        TControl<QAbstractScrollArea>::mousePressEvent(event);
        return;
    }
    selecting_ = true;
    MoveCurrent(CellAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void TStringGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (!selecting_ || !(event->buttons() & Qt::LeftButton))
        return;
    // Dragging past an edge scrolls that way one cell per move.
    const QPoint position = event->position().toPoint();
    QPoint cell = CellAt(position);
    if (position.x() < 0)
        cell.setX(LeftCol() - 1);
    else if (position.x() >= viewport()->width())
        cell.setX(LeftCol() + FullyVisibleCols());
    if (position.y() < 0)
        cell.setY(TopRow() - 1);
    else if (position.y() >= viewport()->height())
        cell.setY(TopRow() + FullyVisibleRows());
    MoveCurrent(cell, true);
}

void TStringGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        selecting_ = false;
        event->accept();
        return;
    }
    TControl<QAbstractScrollArea>::mouseReleaseEvent(event);
}

void TStringGrid::keyPressEvent(QKeyEvent* event)
{
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    QPoint cell = current_;
    switch (event->key()) {
    case Qt::Key_Left:
        cell.rx() -= 1;
        break;
    case Qt::Key_Right:
        cell.rx() += 1;
        break;
    case Qt::Key_Up:
        cell.ry() -= 1;
        break;
    case Qt::Key_Down:
        cell.ry() += 1;
        break;
    case Qt::Key_PageUp:
        cell.ry() -= FullyVisibleRows();
        break;
    case Qt::Key_PageDown:
        cell.ry() += FullyVisibleRows();
        break;
    case Qt::Key_Home:
        cell.setX(0);
        if (control)
            cell.setY(0);
        break;
    case Qt::Key_End:
        cell.setX(grid_.ColCount() - 1);
        if (control)
            cell.setY(grid_.RowCount() - 1);
        break;
    default:
        TControl<QAbstractScrollArea>::keyPressEvent(event);
        return;
    }
    MoveCurrent(cell, extend);
}

void TStringGrid::focusInEvent(QFocusEvent* event)
{
    TControl<QAbstractScrollArea>::focusInEvent(event);
    UpdateCells(QRect(current_, current_));
    vehicleMovedLast_ = false;
    AnnounceFocusedCell(*this, current_);
}

void TStringGrid::focusOutEvent(QFocusEvent* event)
{
    TControl<QAbstractScrollArea>::focusOutEvent(event);
    UpdateCells(QRect(current_, current_));
}

} // namespace vcl
