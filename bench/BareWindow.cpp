// The references for the startup benchmark: an empty Qt window of the main window's size, or with
// --label the same window showing one line of text, which is what first loads the fonts.
#include <cstring>

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(1271, 969);
    if (argc > 1 && std::strcmp(argv[1], "--label") == 0)
        (new QLabel(QStringLiteral("Načíst"), &window))->move(1008, 8);
    window.show();
    return application.exec();
}
