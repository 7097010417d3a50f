#include "vcl/Memo.h"

#include <QFile>
#include <QMetaObject>
#include <QTextDocument>

#include "files/SharePath.h"
#include "files/SmbFile.h"
#include "map/MapReader.h"
#include "vcl/Application.h"
#include "vcl/Colors.h"
#include "vcl/Windows1250.h"

namespace vcl {
namespace {

// What the accessibility guidelines ask of text of ordinary size.
constexpr double MinimumTextContrast = 4.5;

} // namespace

void TStrings::Add(const QString& line)
{
    Add(ToWindows1250(line));
}

void TStrings::LoadFromFile(const QString& path)
{
    const std::string name = QFile::encodeName(path).toStdString();
    map::TextLines read;
    if (files::IsSharePath(name)) {
        // A server may keep the load waiting for seconds: the window stays alive meanwhile, and Esc gives
        // the load up as a silent server is given up.
        files::ShareLoadCancel cancel;
        RunKeepingWindowsAlive(
            [&] {
                const files::ShareLoadCancel::OnThisThread cancellable(cancel);
                read = map::ReadMapFile(name);
            },
            [&] { cancel.Cancel(); });
    } else {
        read = map::ReadMapFile(name);
    }
    static_cast<map::TextLines&>(*this) = std::move(read);
}

TMemo::TMemo(QWidget* parent) : TControl<QPlainTextEdit>(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(1);
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    SetColor(palette().color(QPalette::Active, QPalette::Base));
    // What the user types becomes the lines, as the lines are the store.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (refreshing_)
            return;
        lines_.Clear();
        const QString typed = toPlainText();
        if (typed.isEmpty())
            return;
        for (const QString& line : typed.split(QLatin1Char('\n')))
            lines_.Add(line.left(static_cast<qsizetype>(map::TextLines::MaxLineLength)));
    });
}

TStrings& TMemo::Lines()
{
    ScheduleRefresh();
    return lines_;
}

void TMemo::SetWordWrap(bool wrap)
{
    setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TMemo::SetColor(const QColor& color)
{
    QPalette colors = palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        colors.setColor(group, QPalette::Base, color);
    // Disabled, the text stays readable on this background: greyed, not faded away.
    colors.setColor(QPalette::Disabled, QPalette::Text,
                    ReadableOn(ColorOf(TSystemColor::GrayText), color, MinimumTextContrast));
    setPalette(colors);
}

void TMemo::showEvent(QShowEvent* event)
{
    Refresh();
    TControl<QPlainTextEdit>::showEvent(event);
}

void TMemo::ScheduleRefresh()
{
    // A hidden memo (the map file's lines, the drive log) is never rendered, however large it grows.
    if (refreshPending_ || !isVisible())
        return;
    refreshPending_ = true;
    QMetaObject::invokeMethod(
        this, [this] { Refresh(); }, Qt::QueuedConnection);
}

void TMemo::Refresh()
{
    refreshPending_ = false;
    if (!isVisible())
        return;
    QString text;
    for (std::size_t i = 0; i < lines_.Count(); ++i) {
        if (i > 0)
            text.append(QLatin1Char('\n'));
        text.append(FromWindows1250(lines_.Line(i)));
    }
    if (text == toPlainText())
        return;
    refreshing_ = true;
    setPlainText(text);
    refreshing_ = false;
}

} // namespace vcl
