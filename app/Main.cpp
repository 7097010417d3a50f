#include "app/Main.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QPoint>
#include <QShortcut>
#include <QString>

#include "app/MapMenu.h"
#include "app/RouteOverlay.h"
#include "car/CarState.h"
#include "car/DriveLog.h"
#include "car/StartLocator.h"
#include "car/StepRule.h"
#include "map/CellLooks.h"
#include "map/Coordinates.h"
#include "map/MapChars.h"
#include "map/MapLoad.h"
#include "vcl/Colors.h"
#include "vcl/Fonts.h"

#ifndef TRASOBOT_SERVER_ADDRESS
#define TRASOBOT_SERVER_ADDRESS "localhost"
#endif

TForm1* Form1 = nullptr;

namespace {

// The competition's file server shares its maps as "soutez".
const QString DefaultMapPath = QStringLiteral("\\\\" TRASOBOT_SERVER_ADDRESS "\\soutez\\mapa01.txt");

const QString LegendHeading = QStringLiteral("Legenda");

// The heading, then each map character, three spaces and its meaning, in the table's order.
QStringList LegendLines()
{
    QStringList lines{LegendHeading};
    for (const map::MapChar& mapChar : map::MapChars)
        lines << QLatin1Char(mapChar.character) + QStringLiteral("   ") + QString::fromUtf8(mapChar.legend);
    return lines;
}

const QString SansSerif = QStringLiteral("MS Sans Serif");
const QString Monospace = QStringLiteral("Lucida Console");

// The vehicle's black outline stands out on every cell it can stand on.
void ColourMapCells(vcl::TStringGrid& grid)
{
    for (const map::CellLook& look : map::CellLooks)
        grid.SetCellColors(look.character, QColor::fromRgb(look.background), QColor::fromRgb(look.glyph));
    grid.SetVehicleOutlineColor(QColor(0x00, 0x00, 0x00));
}

// Small glyphs drawn without smoothing, pixel for pixel in their own colour: smoothed, the map's dots
// and the legend's thin strokes come out lighter than their colour, far below the contrast it has.
QFont InOwnColours(QFont font)
{
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// Outlines the vehicle's cell and keeps it in view; a car state off the map shows no outline.
void ShowVehicle(vcl::TStringGrid& grid)
{
    const map::Grid& cells = grid.Grid();
    if (!map::IsInsideMap(car::Car.CarX, car::Car.CarY, cells.ColCount(), cells.RowCount())) {
        grid.SetVehicleCell(std::nullopt);
        return;
    }
    const map::GridIndex cell = map::ToGridIndex({car::Car.CarX, car::Car.CarY}, cells.RowCount());
    grid.SetVehicleCell(QPoint(cell.col, cell.row));
}

// Shows the busy cursor while it lives; gone before an error box can show.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// A control of the window, named as in the design.
template <class Control>
Control* Create(TForm1* form, const char* name, int left, int top, int width, int height)
{
    auto* control = new Control(form);
    control->setObjectName(QLatin1String(name));
    control->SetBounds(left, top, width, height);
    return control;
}

// An item of the map's menu, its shortcut working anywhere in the window.
QAction* CreateAction(TForm1* form, const char* name, const char* text, QKeySequence shortcut)
{
    auto* action = new QAction(QString::fromUtf8(text), form);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    form->addAction(action);
    return action;
}

} // namespace

TForm1::TForm1(QWidget* parent) : vcl::TForm(parent)
{
    setObjectName(QStringLiteral("Form1"));
    SetCaption(QStringLiteral("Řídící jednotka trasobotu"));
    SetPosition(189, 168);
    // The outer 1279 x 996 less a frame of 4 pixels each side and a caption bar of 19.
    SetClientSize(1271, 969);
    SetColor(vcl::ColorOf(vcl::TSystemColor::BtnFace));
    SetFont(vcl::FontOf(SansSerif, -11));

    Label1 = Create<vcl::TLabel>(this, "Label1", 1008, 8, 30, 13);
    Label1->SetCaption(QStringLiteral("&Mapa:"));
    Label2 = Create<vcl::TLabel>(this, "Label2", 1008, 256, 74, 13);
    Label2->SetCaption(QStringLiteral("&Rozměr políčka"));
    LblX = Create<vcl::TLabel>(this, "LblX", 1048, 296, 7, 13);
    LblX->SetCaption(QStringLiteral("X"));
    LblY = Create<vcl::TLabel>(this, "LblY", 1064, 296, 7, 13);
    LblY->SetCaption(QStringLiteral("Y"));
    // However long the start's x, its y stays readable beside it.
    LblY->KeepRightOf(*LblX, 4);
    LblX->SetAccessibleName(QStringLiteral("Pozice x"));
    LblY->SetAccessibleName(QStringLiteral("Pozice y"));
    Label3 = Create<vcl::TLabel>(this, "Label3", 1008, 296, 35, 13);
    Label3->SetCaption(QStringLiteral("Pozice:"));
    LblCil = Create<vcl::TLabel>(this, "LblCil", 1016, 384, 3, 13);
    LblCil->SetCaption(QString());
    LblCil->SetAccessibleName(QStringLiteral("Stav"));
    LblCil->SetStatus(true);
    // The start's x and y are mere numbers: a screen reader finds what they are by the caption before them.
    LblX->SetHeading(Label3);
    LblY->SetHeading(Label3);

    SGMapa = Create<vcl::TStringGrid>(this, "SGMapa", 0, 0, 1001, 969);
    SGMapa->SetFont(InOwnColours(vcl::FontOf(SansSerif, -8)));
    // Where the window must shrink to fit a small screen, the map's area gives up the room.
    SetShrinkingControl(SGMapa);
    SGMapa->Grid().SetColCount(255);
    SGMapa->Grid().SetRowCount(255);
    SGMapa->SetDefaultColWidth(15);
    SGMapa->SetDefaultRowHeight(15);
    ColourMapCells(*SGMapa);
    SGMapa->SetAccessibleName(QStringLiteral("Mapa"));

    EdtMapa = Create<vcl::TEdit>(this, "EdtMapa", 1000, 32, 153, 21);
    EdtMapa->SetText(DefaultMapPath);

    BtnProch = Create<vcl::TButton>(this, "BtnProch", 1160, 32, 105, 25);
    BtnProch->SetCaption(QStringLiteral("Procházet..."));

    BtnNacist = Create<vcl::TButton>(this, "BtnNacist", 1000, 64, 265, 41);
    BtnNacist->SetCaption(QStringLiteral("Načíst"));
    BtnNacist->SetFont(vcl::FontOf(SansSerif, -24));

    MemoLegenda = Create<vcl::TMemo>(this, "MemoLegenda", 1000, 112, 265, 97);
    for (const QString& line : LegendLines())
        MemoLegenda->Lines().Add(line);
    MemoLegenda->SetEnabled(false);
    MemoLegenda->SetColor(vcl::ColorOf(vcl::TSystemColor::Light3D));
    MemoLegenda->SetFont(InOwnColours(vcl::FontOf(Monospace, -11)));
    MemoLegenda->SetAccessibleName(LegendHeading);

    MemoMapa = Create<vcl::TMemo>(this, "MemoMapa", 1184, 8, 41, 17);
    MemoMapa->SetVisible(false);
    MemoMapa->SetWordWrap(false);

    BtnNajitTrasu = Create<vcl::TButton>(this, "BtnNajitTrasu", 1000, 216, 265, 25);
    BtnNajitTrasu->SetCaption(QStringLiteral("Najít trasu"));
    BtnNajitTrasu->SetEnabled(false);
    BtnNajitTrasu->SetFont(vcl::FontOf(SansSerif, -17));

    SERozmer = Create<vcl::TSpinEdit>(this, "SERozmer", 1088, 256, 49, 22);
    SERozmer->SetMinValue(13);
    SERozmer->SetMaxValue(20);
    SERozmer->SetIncrement(1);
    SERozmer->SetValue(15);

    BtnZmenit = Create<vcl::TButton>(this, "BtnZmenit", 1152, 256, 113, 25);
    BtnZmenit->SetCaption(QStringLiteral("Změnit"));

    MemoVystup = Create<vcl::TMemo>(this, "MemoVystup", 1136, 8, 41, 17);
    MemoVystup->SetVisible(false);
    MemoVystup->SetWordWrap(false);

    BtnKrok = Create<vcl::TButton>(this, "BtnKrok", 1016, 336, 75, 25);
    BtnKrok->SetCaption(QStringLiteral("Krok"));

    // Alt with the marked letter of a caption moves to its field, and a screen reader names the field by it.
    Label1->SetFocusControl(EdtMapa);
    Label2->SetFocusControl(SERozmer);

    OpenDialog1 = new vcl::TOpenDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));

    QWidget::setTabOrder(SGMapa, EdtMapa);
    QWidget::setTabOrder(EdtMapa, BtnProch);
    QWidget::setTabOrder(BtnProch, BtnNacist);
    QWidget::setTabOrder(BtnNacist, MemoLegenda);
    QWidget::setTabOrder(MemoLegenda, MemoMapa);
    QWidget::setTabOrder(MemoMapa, BtnNajitTrasu);
    QWidget::setTabOrder(BtnNajitTrasu, SERozmer);
    QWidget::setTabOrder(SERozmer, BtnZmenit);
    QWidget::setTabOrder(BtnZmenit, MemoVystup);
    QWidget::setTabOrder(MemoVystup, BtnKrok);
    SGMapa->setFocus();

    Overlay = std::make_unique<app::RouteOverlay>(*SGMapa, font());
    MnuNejkratsiTrasa = CreateAction(this, "MnuNejkratsiTrasa", "Ukázat nejkratší trasu", Qt::CTRL | Qt::Key_T);
    MnuJizdniZaznam = CreateAction(this, "MnuJizdniZaznam", "Ukázat jízdní záznam...", Qt::CTRL | Qt::Key_J);
    new app::MapMenu(*SGMapa, {MnuNejkratsiTrasa, MnuJizdniZaznam});
    auto* cancelPlan = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(cancelPlan, &QShortcut::activated, this, [this] { Overlay->CancelPlanning(); });

    // Attached after the design text is in place, so that setting it ran no handler.
    EdtMapa->OnChange = [this](vcl::TObject* sender) { EdtMapaChange(sender); };
    // Enter in the path field loads it, as a click on "Načíst" does (and only while that is enabled).
    EdtMapa->OnReturn = [this](vcl::TObject*) { BtnNacist->Click(); };
    BtnProch->OnClick = [this](vcl::TObject* sender) { BtnProchClick(sender); };
    BtnNacist->OnClick = [this](vcl::TObject* sender) { BtnNacistClick(sender); };
    BtnNajitTrasu->OnClick = [this](vcl::TObject* sender) { BtnNajitTrasuClick(sender); };
    BtnZmenit->OnClick = [this](vcl::TObject* sender) { BtnZmenitClick(sender); };
    BtnKrok->OnClick = [this](vcl::TObject* sender) { BtnKrokClick(sender); };
    connect(MnuNejkratsiTrasa, &QAction::triggered, this,
            [this] { vcl::Dispatch([this](vcl::TObject* sender) { MnuNejkratsiTrasaClick(sender); }, SGMapa); });
    connect(MnuJizdniZaznam, &QAction::triggered, this,
            [this] { vcl::Dispatch([this](vcl::TObject* sender) { MnuJizdniZaznamClick(sender); }, SGMapa); });
}

TForm1::~TForm1() = default;

void TForm1::EdtMapaChange(vcl::TObject*)
{
    BtnNacist->SetEnabled(!EdtMapa->Text().isEmpty());
}

void TForm1::BtnProchClick(vcl::TObject*)
{
    if (OpenDialog1->Execute())
        EdtMapa->SetText(OpenDialog1->FileName());
}

void TForm1::BtnNacistClick(vcl::TObject*)
{
    BtnNajitTrasu->SetEnabled(false);
    const BusyCursor busy;
    MemoMapa->Lines().LoadFromFile(EdtMapa->Text());
    const bool passed = map::LoadMapIntoGrid(MemoMapa->Lines(), SGMapa->Grid());
    if (passed) {
        BtnNajitTrasu->SetEnabled(true);
        // A new map shows no vehicle until its start is found or the vehicle moves on it.
        SGMapa->SetVehicleCell(std::nullopt);
    }
    Overlay->MapLoaded(passed);
}

void TForm1::BtnNajitTrasuClick(vcl::TObject*)
{
    if (car::LocateStart(car::Car, SGMapa->Grid())) {
        LblX->SetCaption(QString::number(car::Car.CarX));
        LblY->SetCaption(QString::number(car::Car.CarY));
        ShowVehicle(*SGMapa);
        Overlay->StartLocated();
    }
}

void TForm1::BtnZmenitClick(vcl::TObject*)
{
    const int size = SERozmer->Value();
    if (size <= 0)
        return;
    SGMapa->SetDefaultColWidth(size);
    SGMapa->SetDefaultRowHeight(size);
}

void TForm1::BtnKrokClick(vcl::TObject*)
{
    const car::StepOutcome outcome = car::Step(car::Car, SGMapa->Grid(), MemoVystup->Lines());
    if (outcome == car::StepOutcome::Moved || outcome == car::StepOutcome::Goal)
        ShowVehicle(*SGMapa);
    Overlay->StepTaken(outcome);
    if (const char* status = car::StatusText(outcome))
        LblCil->SetCaption(QString::fromUtf8(status));
    if (outcome == car::StepOutcome::Goal)
        car::SaveDriveLog(MemoVystup->Lines());
}

void TForm1::MnuNejkratsiTrasaClick(vcl::TObject*)
{
    Overlay->ShowShortestRoute();
}

void TForm1::MnuJizdniZaznamClick(vcl::TObject*)
{
    const QString path = app::AskForDriveLog(this);
    if (!path.isEmpty())
        Overlay->ShowDriveLog(path);
}
