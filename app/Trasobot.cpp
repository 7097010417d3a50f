// Trasobot: the control unit of a simulated vehicle that drives across a map of characters.
#include "app/Main.h"
#include "vcl/Application.h"

int main(int argc, char** argv)
{
    vcl::TApplication application(argc, argv);
    application.Initialize();
    application.CreateForm(Form1);
    return application.Run();
}
