#pragma once
// The main window: the map grid on the left, the controls to load a map, locate the start and drive the
// trasobot on the right.
#include <memory>

#include "vcl/Button.h"
#include "vcl/Edit.h"
#include "vcl/Form.h"
#include "vcl/Label.h"
#include "vcl/Memo.h"
#include "vcl/OpenDialog.h"
#include "vcl/SpinEdit.h"
#include "vcl/StringGrid.h"

class QAction;

namespace app {
class RouteOverlay;
}

class TForm1 : public vcl::TForm {
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Owned by the window, as Qt children.
    vcl::TLabel* Label1;
    vcl::TLabel* Label2;
    vcl::TLabel* LblX;
    vcl::TLabel* LblY;
    vcl::TLabel* Label3;
    vcl::TLabel* LblCil;
    vcl::TStringGrid* SGMapa;
    vcl::TEdit* EdtMapa;
    vcl::TButton* BtnProch;
    vcl::TButton* BtnNacist;
    vcl::TMemo* MemoLegenda;
    vcl::TMemo* MemoMapa;
    vcl::TButton* BtnNajitTrasu;
    vcl::TSpinEdit* SERozmer;
    vcl::TButton* BtnZmenit;
    vcl::TMemo* MemoVystup;
    vcl::TButton* BtnKrok;
    vcl::TOpenDialog* OpenDialog1;
    // The map's context menu, its items also window shortcuts. What they show is drawn over the map.
    QAction* MnuNejkratsiTrasa;
    QAction* MnuJizdniZaznam;
    // The drive's line, a route or a log over the map; gone before the grid it draws on.
    std::unique_ptr<app::RouteOverlay> Overlay;

    void EdtMapaChange(vcl::TObject* sender);
    void BtnProchClick(vcl::TObject* sender);
    void BtnNacistClick(vcl::TObject* sender);
    void BtnNajitTrasuClick(vcl::TObject* sender);
    void BtnZmenitClick(vcl::TObject* sender);
    void BtnKrokClick(vcl::TObject* sender);
    void MnuNejkratsiTrasaClick(vcl::TObject* sender);
    void MnuJizdniZaznamClick(vcl::TObject* sender);
};

// The main window, once the application has created it.
extern TForm1* Form1;
