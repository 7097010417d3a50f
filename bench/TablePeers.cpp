/*
 * Fills two Qt table views with a map and gives them the look of the grid, so that their figures
 * can stand beside its own. The widget gets its cells up front, while GridModel keeps a map::Grid
 * and answers from it, so a load there changes only the grid, between the two ends of a model
 * reset. ShowLike sets the section sizes too, so a SetCellSize made before it is lost.
 */
#include "TablePeers.h"

#include <array>
#include <stdexcept>

#include <QFile>
#include <QHeaderView>
#include <QStringList>
#include <QTextStream>

#include "WindowHarness.h"
#include "map/MapChars.h"
#include "map/MapLoad.h"
#include "map/MapReader.h"

namespace bench {
namespace {

// The grid's colours, as the window sets them.
std::array<QColor, 256> BackgroundColours()
{
    // Characters not set below keep an invalid QColor, which data() takes as no background.
    std::array<QColor, 256> colours{};
    colours[static_cast<unsigned char>(map::Wall)] = QColor(0x3b, 0x42, 0x52);
    colours[static_cast<unsigned char>(map::Path)] = QColor(0xf6, 0xf3, 0xec);
    colours[static_cast<unsigned char>(map::SafePath)] = QColor(0xd6, 0xe9, 0xcc);
    colours[static_cast<unsigned char>(map::Start)] = QColor(0x2f, 0x6f, 0xd0);
    colours[static_cast<unsigned char>(map::Goal)] = QColor(0xd2, 0x3f, 0x31);
    colours[static_cast<unsigned char>(map::Track)] = QColor(0xf2, 0xb6, 0x2e);
    return colours;
}

} // namespace

void LoadTheUsualWay(QTableWidget& table, const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("cannot open " + path);
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Latin1);
    QStringList lines;
    while (!in.atEnd())
        lines.append(in.readLine());
    // The first line sets the width of every row; an empty file gives a table of 0 x 0.
    const int width = lines.isEmpty() ? 0 : static_cast<int>(lines.first().size());
    table.setRowCount(static_cast<int>(lines.size()));
    table.setColumnCount(width);
    for (int row = 0; row < lines.size(); ++row)
        for (int col = 0; col < width; ++col)
            table.setItem(row, col, new QTableWidgetItem(QString(lines[row][col])));
}

GridModel::GridModel()
{
    Clear();
}

void GridModel::Load(const std::string& path)
{
    beginResetModel();
    const bool loaded = map::LoadMapIntoGrid(map::ReadMapFile(path), grid_);
    // Ends the reset before the throw, so that a map refused by the shape check does not leave the
    // views in the middle of one.
    endResetModel();
    if (!loaded)
        throw std::runtime_error("the map fails the shape check: " + path);
}

void GridModel::Clear()
{
    beginResetModel();
    grid_.SetColCount(1);
    grid_.SetRowCount(1);
    endResetModel();
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : grid_.RowCount();
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : grid_.ColCount();
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    static const std::array<QColor, 256> backgrounds = BackgroundColours();
    // The cast keeps the index within 0 to 255 where char is signed.
    const auto c = static_cast<unsigned char>(grid_.CharAt(index.column(), index.row()));
    switch (role) {
    case Qt::DisplayRole:
        return c ? QVariant(QString(QLatin1Char(static_cast<char>(c)))) : QVariant();
    case Qt::BackgroundRole:
        return backgrounds[c].isValid() ? QVariant(backgrounds[c]) : QVariant();
    case Qt::TextAlignmentRole:
        return QVariant(Qt::AlignCenter);
    default:
        return QVariant();
    }
}

void ShowLike(QTableView& table, const vcl::TStringGrid& grid, int slot)
{
    const QRect window = grid.window()->frameGeometry();
    table.move(window.right() + 20, slot * (window.height() + 20));
    for (QHeaderView* header : {table.horizontalHeader(), table.verticalHeader()}) {
        header->hide();
        // Without this the style's minimum section size would hold small cells larger than asked.
        header->setMinimumSectionSize(0);
        header->setDefaultSectionSize(grid.DefaultColWidth());
    }
    table.setEditTriggers(QAbstractItemView::NoEditTriggers);
    table.setFont(grid.font());
    table.resize(grid.size());
    ShowAndWait(table);
    // The viewport's size is known only once the table is laid out: if it came out 10 pixels
    // narrower than the grid's, the table grows by 10.
    table.resize(table.size() + (grid.viewport()->size() - table.viewport()->size()));
    Settle();
}

void SetCellSize(QTableView& table, int size)
{
    for (QHeaderView* header : {table.horizontalHeader(), table.verticalHeader()})
        header->setDefaultSectionSize(size);
    Settle();
}

} // namespace bench
