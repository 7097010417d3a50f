#include "vcl/Application.h"

#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTranslator>

#include <algorithm>
#include <atomic>
#include <climits>
#include <thread>

#include "vcl/Controls.h"
#include "vcl/CzechTexts.h"
#include "vcl/Form.h"

namespace vcl {

TApplication* Application = nullptr;

namespace {

// What the box keeps free on the screen around its text: the frame and title, the icon, the margins and
// the row of buttons.
constexpr int RoomAroundText = 220;
// The widest a long message is laid out before it wraps.
constexpr int WidestText = 600;

// Keeps a window inside its screen's available area. The box is placed over its parent before it takes
// its final size, which it does while it is being shown, before it appears: each resize moves it back.
class ScreenClamp : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<QWidget*>(watched);
        if (window && (event->type() == QEvent::Resize || event->type() == QEvent::Show) && window->screen()) {
            const QRect frame = window->frameGeometry();
            const QPoint place = FittedInto(frame, window->screen()->availableGeometry()).topLeft();
            if (place != frame.topLeft())
                window->move(place + window->pos() - frame.topLeft());
        }
        return false;
    }
};

// A message longer than the screen can show (a path of thousands of characters) would push the box and
// its OK button off the screen. Such a message is shown in a scroll area instead, wrapped to the box's
// width, so that every character of it can still be read. The box keeps its own label with the text,
// hidden, so that what the box says to whoever asks stays the message.
void KeepOnScreen(QMessageBox& box)
{
    // The box's own label for its text, by the name Qt has always given it.
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    const QScreen* screen = box.screen();
    if (!label || !grid || !screen)
        return;
    const QRect available = screen->availableGeometry();
    const int width = std::max(1, std::min(WidestText, available.width() - RoomAroundText));
    const int highest = std::max(1, available.height() - RoomAroundText);
    const QRect needed =
        QFontMetrics(label->font()).boundingRect(QRect(0, 0, width, INT_MAX / 4), Qt::TextWordWrap, label->text());
    if (needed.width() <= width && needed.height() <= highest)
        return;

    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rowSpan, &columnSpan);
    label->hide();
    auto* shown = new QLabel(label->text());
    shown->setTextFormat(label->textFormat());
    shown->setTextInteractionFlags(label->textInteractionFlags());
    shown->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    shown->setWordWrap(true);
    // A run of characters without a place to break it scrolls sideways.
    shown->setMinimumWidth(std::min(needed.width(), QWIDGETSIZE_MAX));
    auto* area = new QScrollArea(&box);
    area->setObjectName(QStringLiteral("MessageScroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(shown);
    const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
    area->setMinimumSize(width + bar, std::min(needed.height(), highest) + (needed.width() > width ? bar : 0));
    area->setMaximumHeight(highest);
    grid->addWidget(area, row, column, rowSpan, columnSpan);
    box.installEventFilter(new ScreenClamp(&box));
}

bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

// Holds the user's input back while it is installed on the application, except Esc, which cancels. An
// event from the window system reaches its window first and is held there, so that it is handed on to
// the control under the pointer or with the focus only when it is let go.
class InputHold : public QObject {
public:
    explicit InputHold(std::function<void()> cancel) : cancel_(std::move(cancel)) {}

    // Hands the held input to where it was going, in order, after the current handler.
    void LetGo()
    {
        for (Held& held : held_)
            if (held.receiver)
                QCoreApplication::postEvent(held.receiver, held.event.release());
        held_.clear();
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            // A shortcut would act at once, past the hold: its key is taken as a key typed into the
            // control, so that it is held like any other (or, Esc, cancels).
            event->accept();
            return true;
        }
        if (!IsUserInput(event->type()) || !(receiver->isWidgetType() || receiver->isWindowType()))
            return false;
        const bool escape = (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
                            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
        if (escape) {
            if (event->type() == QEvent::KeyPress)
                cancel_();
            return true;
        }
        held_.push_back({receiver, std::unique_ptr<QEvent>(event->clone())});
        return true;
    }

private:
    struct Held {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };
    std::function<void()> cancel_;
    std::vector<Held> held_;
};

} // namespace

void RunKeepingWindowsAlive(const std::function<void()>& work, const std::function<void()>& cancel)
{
    InputHold hold(cancel);
    QCoreApplication::instance()->installEventFilter(&hold);
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Also ended when the application is asked to quit: then the work is cancelled and waited for.
    while (!done && loop.exec() == 0 && !done) {}
    if (!done)
        cancel();
    worker.join();
    QCoreApplication::instance()->removeEventFilter(&hold);
    if (failure)
        std::rethrow_exception(failure);
    hold.LetGo();
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    Application = this;
}

TApplication::~TApplication()
{
    // The forms go before the Qt application they live in.
    forms_.clear();
    Application = nullptr;
}

void TApplication::Initialize()
{
    // The whole interface is Czech, so Qt's own dialogs and menus speak Czech too, whatever the desktop's
    // language. Only the texts: numbers are still read and written as the desktop's locale has them.
    auto* translator = new QTranslator(this);
    if (translator->load(QLocale(QLocale::Czech, QLocale::Czechia), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(translator);
    else
        delete translator;
    installTranslator(new TCzechSupplement(this));
}

void TApplication::AddForm(std::unique_ptr<QWidget> form)
{
    if (!mainForm_)
        mainForm_ = form.get();
    forms_.push_back(std::move(form));
}

int TApplication::Run()
{
    if (!mainForm_)
        return 0;
    mainForm_->show();
    return exec();
}

QString TApplication::Title() const
{
    return TitleForProgramFile(applicationFilePath());
}

void TApplication::ShowException(const std::exception& error)
{
    // The engine's messages are UTF-8, paths included.
    QMessageBox box(QMessageBox::Critical, Title(), ErrorBoxText(QString::fromUtf8(error.what())), QMessageBox::Ok,
                    activeWindow() ? activeWindow() : mainForm_);
    box.setTextFormat(Qt::PlainText);
    KeepOnScreen(box);
    box.exec();
}

QString TitleForProgramFile(const QString& programFile)
{
    QString name = QFileInfo(programFile).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    // The first character stays as it is; the rest reads in lower case.
    return name.left(1) + name.mid(1).toLower();
}

QString ErrorBoxText(const QString& message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

} // namespace vcl
