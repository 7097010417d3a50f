#pragma once
// A grid of one-character cells over a map::Grid, which is its only store. It paints only the cells in
// view, reading the store as it goes, so a grid of a million cells costs no more than one of a hundred.
#include <array>
#include <optional>

#include <QAbstractScrollArea>
#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QRect>

#include "map/Grid.h"
#include "vcl/Controls.h"

namespace vcl {

// Every cell DefaultColWidth x DefaultRowHeight pixels with a one-pixel line to its right and below; no
// fixed rows or columns, no editing. The mouse selects a block of cells; the keys move the current cell.
// The view scrolls by whole cells and follows the scroll bar's thumb while it is dragged.
class TStringGrid : public TControl<QAbstractScrollArea>, private map::GridListener {
public:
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

    // The selected block: x and y are columns and rows. The current cell is one of its corners.
    QRect Selection() const;
    QPoint CurrentCell() const { return current_; }

    // The cell's rectangle within the viewport, lines excluded; it may lie outside the view.
    QRect CellRect(int col, int row) const;

    // How a cell holding `c` is drawn; cells without colours of their own use the palette's.
    void SetCellColors(char c, const QColor& background, const QColor& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct CellColors {
        QColor background;
        QColor text;
    };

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

    CellColors ColorsOf(unsigned char c) const;
    void DrawCell(QPainter& painter, const QRect& rect, unsigned char c) const;
    const QPixmap& CellImage(unsigned char c);
    void ForgetCellImages();

    static constexpr int LineWidth = 1;

    map::Grid grid_;
    int colWidth_ = 64;
    int rowHeight_ = 24;
    QPoint anchor_{0, 0};
    QPoint current_{0, 0};
    bool selecting_ = false;
    std::array<std::optional<CellColors>, 256> cellColors_{};
    std::array<QPixmap, 256> cellImages_{};
};

} // namespace vcl
