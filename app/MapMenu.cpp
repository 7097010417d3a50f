/*
 * Opens a popup menu of ready-made actions over the grid, and asks for a file to replay. One event
 * filter sits on both the grid and its viewport, so a key press or context menu event reaching
 * either ends in the same menu. Requests from the keyboard are placed by the current cell, the
 * others at the position the event carries. The file question is a free function and shares no
 * state with the menu.
 */
#include "app/MapMenu.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>

#include "vcl/StringGrid.h"

namespace app {

MapMenu::MapMenu(vcl::TStringGrid& grid, const QList<QAction*>& actions)
    : QObject(&grid), grid_(grid), menu_(new QMenu(&grid))
{
    menu_->setObjectName(QStringLiteral("PopupMapa"));
    menu_->setAccessibleName(QStringLiteral("Nabídka mapy"));
    menu_->addActions(actions);
    grid.installEventFilter(this);
    grid.viewport()->installEventFilter(this);
}

bool MapMenu::eventFilter(QObject* watched, QEvent* event)
{
    // Not every platform turns the menu key into a context menu event, and none turns Shift+F10.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The modifiers must be exactly Shift: Ctrl+Shift+F10 goes on to the grid.
        const bool shiftF10 = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
        if (key->key() != Qt::Key_Menu && !shiftF10)
            return QObject::eventFilter(watched, event);
        PopUpAtCurrentCell();
        // Consumed, so that the grid does not act on the same key.
        return true;
    }
    if (event->type() != QEvent::ContextMenu)
        return QObject::eventFilter(watched, event);
    const auto* asked = static_cast<QContextMenuEvent*>(event);
    if (asked->reason() == QContextMenuEvent::Keyboard)
        PopUpAtCurrentCell();
    else
        menu_->popup(asked->globalPos());
    return true;
}

void MapMenu::PopUpAtCurrentCell()
{
    const QPoint cell = grid_.CurrentCell();
    // Clipped to the viewport, so a cell partly scrolled out gets the menu on its visible part. A
    // cell wholly out of view leaves an empty rectangle, and the menu opens at the viewport's top
    // left corner.
    QRect rect = grid_.CellRect(cell.x(), cell.y()).intersected(grid_.viewport()->rect());
    if (rect.isEmpty())
        rect = QRect(0, 0, 1, 1);
    menu_->popup(grid_.viewport()->mapToGlobal(rect.center()));
}

QString AskForDriveLog(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("Ukázat jízdní záznam"), QDir::currentPath(),
                       QStringLiteral("Jízdní záznamy (*.txt);;Všechny soubory (*)"));
    dialog.setObjectName(QStringLiteral("DlgJizdniZaznam"));
    // Qt's own dialog, as the browse button's: the same on every desktop, and in tests.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

} // namespace app
