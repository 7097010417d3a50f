#include "vcl/OpenDialog.h"

#include <algorithm>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QListView>
#include <QLocale>
#include <QScreen>
#include <QSplitter>
#include <QStringList>
#include <QStyle>
#include <QTreeView>

namespace vcl {

TOpenDialog::TOpenDialog(QWidget* owner) : QObject(owner), owner_(owner) {}

namespace {

// Sets the default locale to Czech while it lives: the dialog's file types ("prostý textový dokument")
// then read in Czech like its captions, whatever the desktop's locale, while the window's own fields keep
// reading numbers as the desktop writes them.
class CzechForDialog {
public:
    CzechForDialog() : previous_(QLocale()) { QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia)); }
    ~CzechForDialog() { QLocale::setDefault(previous_); }
    CzechForDialog(const CzechForDialog&) = delete;
    CzechForDialog& operator=(const CzechForDialog&) = delete;

private:
    QLocale previous_;
};

// Qt's list of files writes sizes and dates as the desktop's locale has them, which under the C locale
// is English ("70 bytes", "25 Dec"). This shows them in Czech like the rest of the dialog.
class CzechSizesAndDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QLocale czech(QLocale::Czech, QLocale::Czechia);
        switch (index.column()) {
        case SizeColumn:
            return files->isDir(source) ? QString() : czech.formattedDataSize(files->size(source));
        case DateColumn:
            return czech.toString(files->lastModified(source), QLocale::ShortFormat);
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }

private:
    // The columns of Qt's file system model: name, size, type, date modified.
    static constexpr int SizeColumn = 1;
    static constexpr int DateColumn = 3;
};

// Widens what would cut its texts short once a folder is listed: the places beside the list to their
// widest entry, and the columns of sizes, types and dates to their contents, the dialog growing by as
// much as that takes (as far as its screen allows).
void ShowTextsWhole(QFileDialog& dialog)
{
    auto* splitter = dialog.findChild<QSplitter*>();
    auto* places = splitter && splitter->count() > 1 ? qobject_cast<QListView*>(splitter->widget(0)) : nullptr;
    auto* list = dialog.findChild<QTreeView*>();
    int wanted = 0;
    if (places && places->model()) {
        const int needed = places->sizeHintForColumn(0) + 2 * places->frameWidth() +
                           places->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, places);
        if (QList<int> sizes = splitter->sizes(); sizes.size() > 1 && sizes[0] < needed) {
            wanted += needed - sizes[0];
            sizes[1] += sizes[0] - needed;
            sizes[0] = needed;
            splitter->setSizes(sizes);
        }
    }
    if (list && list->header()) {
        for (int column = 1; column < list->header()->count(); ++column) {
            const int width = list->columnWidth(column);
            list->resizeColumnToContents(column);
            list->setColumnWidth(column, std::max(width, list->columnWidth(column)));
        }
        wanted += std::max(0, list->header()->length() - list->viewport()->width());
    }
    if (wanted <= 0)
        return;
    const int widest = dialog.screen() ? dialog.screen()->availableGeometry().width() : dialog.width() + wanted;
    dialog.resize(std::min(dialog.width() + wanted, widest), dialog.height());
}

} // namespace

bool TOpenDialog::Execute()
{
    const CzechForDialog czech;
    QFileDialog dialog(owner_);
    // Qt's own dialog behaves the same on every desktop, and in tests.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new CzechSizesAndDates(&dialog));
    if (auto* files = dialog.findChild<QFileSystemModel*>())
        QObject::connect(files, &QFileSystemModel::directoryLoaded, &dialog, [&dialog] { ShowTextsWhole(dialog); });
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Any name may be confirmed, also one typed by hand that does not exist (yet); opening it is the
    // caller's business, which reports it as any file that cannot be opened.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!fileName_.isEmpty()) {
        dialog.setDirectory(QFileInfo(fileName_).absolutePath());
        dialog.selectFile(QFileInfo(fileName_).fileName());
    } else {
        dialog.setDirectory(QDir::currentPath());
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    fileName_ = QFileInfo(chosen.first()).absoluteFilePath();
    QDir::setCurrent(QFileInfo(fileName_).absolutePath());
    return true;
}

} // namespace vcl
