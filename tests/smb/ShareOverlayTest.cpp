// What the window draws over a map loaded from a share: the drive's line, the shortest route, and a
// drive log read from the share too, against a private smbd on a free port of 127.0.0.1.
#include <QtTest>

#include <memory>

#include "ShareServer.h"
#include "WindowSupport.h"
#include "app/Main.h"
#include "app/RouteOverlay.h"
#include "car/CarState.h"

namespace {

const QByteArray WorkedExample = testing_support::WorkedExampleBytes();

} // namespace

class ShareOverlayTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void OverlaysOverAMapFromTheShare();

private:
    std::unique_ptr<share_testing::ScratchFolder> scratch_;
    std::unique_ptr<share_testing::SambaServer> server_;
    std::unique_ptr<share_testing::ClientHome> home_;
};

void ShareOverlayTest::initTestCase()
{
    scratch_ = std::make_unique<share_testing::ScratchFolder>();
    server_ = std::make_unique<share_testing::SambaServer>(scratch_->Path(),
                                                           std::vector<std::uint16_t>{share_testing::FreePort()});
    home_ = std::make_unique<share_testing::ClientHome>(scratch_->Path());
    testing_support::WriteFile(server_->ReadOnlyFolder() / "mapa01.txt", WorkedExample.toStdString());
    // The third line lands on the wall beside the goal.
    testing_support::WriteFile(server_->ReadOnlyFolder() / "jizda.txt", "1,1\r\n1,-1\r\n1,0\r\n1,0\r\n");
}

void ShareOverlayTest::cleanupTestCase()
{
    home_.reset();
    server_.reset();
    scratch_.reset();
}

void ShareOverlayTest::OverlaysOverAMapFromTheShare()
{
    car::Car = car::CarState{};
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.EdtMapa->SetText(QString::fromStdString(share_testing::ShareUrl(server_->Port(), "soutez/mapa01.txt")));
    QTest::mouseClick(form.BtnNacist, Qt::LeftButton);
    QVERIFY(form.BtnNajitTrasu->Enabled());
    QTest::mouseClick(form.BtnNajitTrasu, Qt::LeftButton);
    QTest::mouseClick(form.BtnKrok, Qt::LeftButton);
    QCOMPARE(form.Overlay->DriveWay().cells, (std::vector<QPoint>{{1, 2}, {2, 1}}));

    QTest::keyClick(&form, Qt::Key_T, Qt::ControlModifier);
    QTRY_VERIFY(!form.Overlay->Planning());
    QCOMPARE(form.Overlay->ShownWay().cells.back(), QPoint(11, 2));

    form.Overlay->ShowDriveLog(QString::fromStdString(share_testing::ShareUrl(server_->Port(), "soutez/jizda.txt")));
    QCOMPARE(form.Overlay->ShownWay().fault, std::optional<QPoint>(QPoint(11, 1)));
    QVERIFY(form.Overlay->Caption().startsWith(QStringLiteral("Záznam není platný. Řádek 4 „1,0“")));
}

QTEST_MAIN(ShareOverlayTest)
#include "ShareOverlayTest.moc"
