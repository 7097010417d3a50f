#pragma once
// The map grid's context menu: opened by the right mouse button where it was pressed, and by the menu
// key or Shift+F10 at the current cell.
#include <QList>
#include <QObject>

class QAction;
class QMenu;

namespace vcl {
class TStringGrid;
}

namespace app {

class MapMenu : public QObject {
public:
    // Offers `actions` over `grid`, which owns the menu.
    MapMenu(vcl::TStringGrid& grid, const QList<QAction*>& actions);

    QMenu* Menu() const { return menu_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PopUpAtCurrentCell();

    vcl::TStringGrid& grid_;
    QMenu* menu_;
};

// Opens the file dialog for a drive log to lay over the map: logs (*.txt) or any file, in the current
// folder, which it leaves as it is. The chosen file's path, or an empty one when cancelled.
QString AskForDriveLog(QWidget* parent);

} // namespace app
