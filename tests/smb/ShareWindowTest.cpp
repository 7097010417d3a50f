// The window against a share on this machine: "Načíst" with the default path \\localhost\soutez\mapa01.txt,
// a UNC path typed by hand, and the error box for a map missing on the share. The default path names no
// port, so the server listens on port 445: root only, skipped with the reason otherwise.
#include <QtTest>

#include <QKeyEvent>
#include <QMessageBox>
#include <QString>

#include <unistd.h>

#include <memory>

#include "ShareServer.h"
#include "WindowSupport.h"
#include "app/Main.h"
#include "vcl/Application.h"

using testing_support::CellText;

namespace {

const QByteArray WorkedExample = testing_support::WorkedExampleBytes();

// Types `text` into `widget` key by key, as a keyboard with Czech letters does (QTest::keyClicks takes
// Latin-1 only).
void Type(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

} // namespace

class ShareWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void DefaultPathLoadsTheMapFromTheShare();
    void TypedUncPathWithCzechNamesLoads();
    void MapMissingOnTheShareShowsTheErrorBox();

private:
    std::unique_ptr<share_testing::ScratchFolder> scratch_;
    std::unique_ptr<share_testing::SambaServer> server_;
    std::unique_ptr<share_testing::ClientHome> home_;
    QString defaultPath_;
    TForm1* form_ = nullptr;
};

void ShareWindowTest::initTestCase()
{
    {
        const TForm1 window;
        defaultPath_ = window.EdtMapa->Text();
    }
    const QString server = defaultPath_.mid(2).section(QLatin1Char('\\'), 0, 0);
    QCOMPARE(defaultPath_, QStringLiteral("\\\\") + server + QStringLiteral("\\soutez\\mapa01.txt"));
    if (server != QLatin1String("localhost") && server != QLatin1String("127.0.0.1"))
        QSKIP(qPrintable(QStringLiteral("the default path names the server %1, not this machine").arg(server)));
    if (::geteuid() != 0)
        QSKIP("needs root: the default path reaches port 445, which only root may bind");
    if (!share_testing::CanBind(445))
        QSKIP("port 445 on 127.0.0.1 is taken by another server");
    scratch_ = std::make_unique<share_testing::ScratchFolder>();
    server_ = std::make_unique<share_testing::SambaServer>(scratch_->Path(), std::vector<std::uint16_t>{445});
    home_ = std::make_unique<share_testing::ClientHome>(scratch_->Path());
    testing_support::WriteFile(server_->ReadOnlyFolder() / "mapa01.txt", WorkedExample.toStdString());
    testing_support::WriteFile(server_->ReadOnlyFolder() / "Soutěžní mapy" / "Mapa č. 1.txt", "XXXX\nXSCX\nXXXX\n");
}

void ShareWindowTest::cleanupTestCase()
{
    home_.reset();
    server_.reset();
    scratch_.reset();
}

void ShareWindowTest::init()
{
    form_ = new TForm1();
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_));
}

void ShareWindowTest::cleanup()
{
    delete form_;
    form_ = nullptr;
}

void ShareWindowTest::DefaultPathLoadsTheMapFromTheShare()
{
    QCOMPARE(form_->EdtMapa->Text(), defaultPath_);
    QTest::mouseClick(form_->BtnNacist, Qt::LeftButton);
    QVERIFY(form_->BtnNajitTrasu->Enabled());
    QCOMPARE(form_->SGMapa->Grid().ColCount(), 12);
    QCOMPARE(form_->SGMapa->Grid().RowCount(), 5);
    QCOMPARE(CellText(*form_, 1, 2), QStringLiteral("S"));
    QCOMPARE(CellText(*form_, 11, 2), QStringLiteral("C"));
}

void ShareWindowTest::TypedUncPathWithCzechNamesLoads()
{
    form_->EdtMapa->clear();
    const QString typed = QStringLiteral("\\\\localhost\\soutez\\Soutěžní mapy\\Mapa č. 1.txt");
    Type(form_->EdtMapa, typed);
    QCOMPARE(form_->EdtMapa->Text(), typed);
    QTest::mouseClick(form_->BtnNacist, Qt::LeftButton);
    QVERIFY(form_->BtnNajitTrasu->Enabled());
    QCOMPARE(form_->SGMapa->Grid().ColCount(), 4);
    QCOMPARE(form_->SGMapa->Grid().RowCount(), 3);
    QCOMPARE(CellText(*form_, 1, 1), QStringLiteral("S"));
}

void ShareWindowTest::MapMissingOnTheShareShowsTheErrorBox()
{
    QTest::mouseClick(form_->BtnNacist, Qt::LeftButton);
    QVERIFY(form_->BtnNajitTrasu->Enabled());

    const QString missing = QStringLiteral("\\\\localhost\\soutez\\chybí.txt");
    form_->EdtMapa->SetText(missing);
    QString text;
    bool seen = false;
    WhenModal<QMessageBox>(
        [&text](QMessageBox* box) {
            text = box->text();
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        },
        &seen);
    QTest::mouseClick(form_->BtnNacist, Qt::LeftButton);
    QVERIFY(seen);
    QCOMPARE(text, QStringLiteral("Cannot open file ") + missing + QLatin1Char('.'));
    QVERIFY(!form_->BtnNajitTrasu->Enabled());
    // The previous map stays.
    QCOMPARE(form_->SGMapa->Grid().ColCount(), 12);
}

int main(int argc, char** argv)
{
    vcl::TApplication application(argc, argv);
    ShareWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ShareWindowTest.moc"
