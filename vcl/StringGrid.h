#pragma once
// A grid of one-character cells over a map::Grid, which is its only store. It paints only the cells in
// view, reading the store as it goes, so a grid of a million cells costs no more than one of a hundred.
// It paints itself rather than being a QTableView over a model of the store because the view lays out
// every visible cell as text through its delegate, which on a large map repaints and shows a loaded
// map many times slower (the figures are in bench/RESULTS.md).
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

#include "map/Grid.h"
#include "vcl/Controls.h"
#include "vcl/TileCache.h"

namespace vcl {

// Every cell DefaultColWidth x DefaultRowHeight pixels with a one-pixel line to its right and below; no
// fixed rows or columns, no editing. The mouse selects a block of cells; the keys move the current cell.
// The view scrolls by whole cells and follows the scroll bar's thumb while it is dragged.
// To assistive technology the grid is a table of cells (see StringGridAccessible.h).
class TStringGrid : public TControl<QAbstractScrollArea>, private map::GridListener {
public:
    struct CellColors {
        QColor background;
        QColor text;
    };

    // Drawing laid over the cells (lines through cells, markers, captions); it changes no cell. The grid
    // paints its overlays in the order added, after the cells and before the vehicle's outline and the
    // focus frame, each with a fresh painter state.
    class Overlay {
    public:
        virtual ~Overlay() = default;
        // Paints what falls into `area` (viewport pixels; the painter is clipped to what is being
        // repainted). grid.CellRect() says where a cell lies in the view.
        virtual void PaintOverCells(QPainter& painter, const TStringGrid& grid, const QRect& area) = 0;
        // Whether everything painted moves with the cells when the view scrolls, so that the pixels in
        // view can be moved instead of painted anew; false for a caption fixed to a corner of the view.
        virtual bool MovesWithCells() const { return true; }
    };

    explicit TStringGrid(QWidget* parent);
    ~TStringGrid() override;
    TStringGrid(const TStringGrid&) = delete;
    TStringGrid& operator=(const TStringGrid&) = delete;

    map::Grid& Grid() { return grid_; }
    const map::Grid& Grid() const { return grid_; }

    // Pixels, >= 0.
    int DefaultColWidth() const { return colWidth_; }
    void SetDefaultColWidth(int width);
    int DefaultRowHeight() const { return rowHeight_; }
    void SetDefaultRowHeight(int height);

    // The first column and row in view.
    int LeftCol() const;
    int TopRow() const;
    // Whether the whole cell lies in the viewport.
    bool IsCellFullyVisible(QPoint cell) const;
    // Whether the cell (x column, y row) is one of the grid's.
    bool IsInGrid(QPoint cell) const;

    // The selected block: x and y are columns and rows. The current cell is one of its corners.
    QRect Selection() const;
    QPoint CurrentCell() const { return current_; }

    // The cell's rectangle within the viewport, lines excluded; it may lie outside the view.
    QRect CellRect(int col, int row) const;
    // The cell under a viewport position, if one lies there in view (not a line, not beyond the map).
    std::optional<QPoint> CellUnder(QPoint position) const;

    // How a cell holding `c` is drawn; cells without colours of their own use the palette's.
    void SetCellColors(char c, const QColor& background, const QColor& text);
    CellColors ColorsOf(char c) const;

    // The cell the vehicle stands on (x column, y row), outlined on top of its cell; std::nullopt or a
    // cell outside the grid for none. A new cell is scrolled into view as little as needed.
    void SetVehicleCell(std::optional<QPoint> cell);
    std::optional<QPoint> VehicleCell() const { return vehicle_; }
    // Whether the vehicle moved since the current cell last did.
    bool VehicleMovedLast() const { return vehicleMovedLast_; }
    // The palette's text colour until set.
    QColor VehicleOutlineColor() const;
    void SetVehicleOutlineColor(const QColor& color);

    // Not owned: an overlay stays alive, or is removed, while the grid paints it. Adding one twice adds
    // it once. Both repaint the view.
    void AddOverlay(Overlay* overlay);
    void RemoveOverlay(Overlay* overlay);
    // Repaints the view, for an overlay whose drawing changed.
    void UpdateOverlays();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void GridResized() override;
    void CellsChanged(int col, int row, int count) override;

    int PitchX() const { return colWidth_ + LineWidth; }
    int PitchY() const { return rowHeight_ + LineWidth; }
    // How many whole columns (rows) the viewport shows; at least 1.
    int FullyVisibleCols() const;
    int FullyVisibleRows() const;
    void UpdateScrollBars();
    // The cell under a viewport position, clamped to the grid.
    QPoint CellAt(QPoint position) const;
    void MoveCurrent(QPoint cell, bool extend);
    void ScrollIntoView(QPoint cell);
    void UpdateCells(const QRect& cells);
    void UpdateAll();

    // A tile is a cell with the line to its right and below, so that tiles side by side cover the map's
    // area exactly once. Its selection shading depends on which of its parts lie inside the block.
    enum TileShade { ShadeCell = 1, ShadeRightLine = 2, ShadeBottomLine = 4, ShadeCorner = 8 };
    static_assert(2 * ShadeCorner == TileCache::ShadeCount);
    int ShadeOf(int col, int row, const QRect& selection) const;
    void DrawTile(QPainter& painter, TileKey key) const;

    // One row of the cells that an area of the view touches, left to right; view columns and rows
    // count from the first in view.
    struct TileRow {
        int viewRow;
        int firstViewCol;
        std::span<const TileKey> keys;
    };
    // The one walk over the cells in view: calls `paintRow` for every row of cells that `area` (viewport
    // pixels, inside the map's part of the view) touches.
    void ForEachTileRow(const QRect& area, const std::function<void(const TileRow&)>& paintRow);
    // Paints `area` (viewport pixels, inside the map's part of the view) with tiles.
    void PaintCells(QPainter& painter, const QRect& area);
    // Copies the tiles into the painter's image where it can take them as they are; false if it cannot.
    bool CopyCellsInto(QPainter& painter, const QRect& area);
    void PaintVehicleAndFocus(QPainter& painter, const QRect& area) const;
    bool OverlaysMoveWithCells() const;

    static constexpr int LineWidth = 1;

    map::Grid grid_;
    int colWidth_ = 64;
    int rowHeight_ = 24;
    QPoint anchor_{0, 0};
    QPoint current_{0, 0};
    bool selecting_ = false;
    std::optional<QPoint> vehicle_;
    bool vehicleMovedLast_ = false;
    QColor vehicleOutline_;
    std::vector<std::optional<CellColors>> cellColors_ = std::vector<std::optional<CellColors>>(256);
    // Every character in every shade, built when first painted.
    TileCache tiles_;
    std::vector<Overlay*> overlays_;
    // Set while the whole view waits to be painted anew: moving its pixels then would be wasted.
    bool repaintingAll_ = false;
    // Scratch for one painted row of tiles, kept to save an allocation per row.
    std::vector<TileKey> rowKeys_;
    // The pixels of every tile of a block being copied, row after row.
    std::vector<const uchar*> blockBits_;
};

} // namespace vcl
