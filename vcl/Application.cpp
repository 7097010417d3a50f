#include "vcl/Application.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include "vcl/Controls.h"

namespace vcl {

TApplication* Application = nullptr;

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
    QMessageBox box(QMessageBox::Critical, Title(), ErrorBoxText(QString::fromUtf8(error.what())),
                    QMessageBox::Ok, activeWindow() ? activeWindow() : mainForm_);
    box.setTextFormat(Qt::PlainText);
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
