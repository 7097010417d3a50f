// Trasobot: the control unit of a simulated vehicle that drives across a map of characters.
#include <cstdio>
#include <optional>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QPainter>
#include <QPixmap>
#include <QStringList>
#include <QSvgRenderer>
#include <QTranslator>

#include "app/Main.h"
#include "vcl/Application.h"

namespace {

// The command line only tells what the program is: the window takes no settings from it. Its texts are
// Czech like the window's, whatever language the desktop speaks. Qt's own options that pick the display
// or the look reach Qt; the ones that would set the window's caption or place are refused, as both are
// part of the window's design.
class CommandLine {
public:
    CommandLine()
    {
        parser_.setApplicationDescription(QStringLiteral(
            "Řídící jednotka trasobotu: načte mapu ze znaků a krok za krokem po ní vede simulované vozidlo\n"
            "do cíle.\n"
            "\n"
            "Spusťte program bez argumentů. V okně zadejte cestu k mapě (Mapa:) nebo ji vyberte\n"
            "(Procházet...), načtěte ji (Načíst), najděte start (Najít trasu) a každým stiskem Krok\n"
            "posuňte vozidlo o jeden tah. V cíli se záznam jízdy zapíše do souboru vystup.txt\n"
            "v aktuálním adresáři.\n"
            "\n"
            "Z voleb Qt platí ty, které volí displej a vzhled (například -platform, -display, -style,\n"
            "-reverse). Volby, které by měnily titulek nebo místo okna (-qwindowtitle, -title,\n"
            "-qwindowgeometry, -geometry), program odmítne: obojí je dáno návrhem okna."));
        // Qt's own options (-platform, -display, ...) are single-dash words too; they must not read as
        // a bundle of one-letter options.
        parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser_.addOption(help_);
        parser_.addOption(version_);
    }

    // Before any application exists: whether the command line only asks for a text, which then needs no
    // display. Qt's own options are unknown at this point and ignored.
    bool AsksForText(int argc, char** argv)
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        parser_.parse(arguments);
        return parser_.isSet(help_) || parser_.isSet(version_);
    }

    // Before any application exists, which would take it out and obey it: the first of Qt's options that
    // would override the window's caption or place, empty if none is given.
    static QString DesignOverride(int argc, char** argv)
    {
        static const QStringList overrides = {QStringLiteral("qwindowtitle"), QStringLiteral("title"),
                                              QStringLiteral("qwindowgeometry"), QStringLiteral("geometry")};
        for (int i = 1; i < argc; ++i) {
            const QString argument = QString::fromLocal8Bit(argv[i]);
            // Qt reads its options with one dash or two.
            const qsizetype dashes = argument.startsWith(QStringLiteral("--")) ? 2 : argument.startsWith('-') ? 1 : 0;
            if (dashes > 0 && overrides.contains(argument.mid(dashes)))
                return argument;
        }
        return {};
    }

    // Refuses an option found by DesignOverride.
    static int RefuseOverride(const QString& option)
    {
        QTranslator czech;
        InstallCzech(czech);
        Complain(
            QStringLiteral("Volbu %1 program nepřijímá: titulek a místo okna jsou dány jeho návrhem.").arg(option));
        return 1;
    }

    // Prints the help or the version asked for by AsksForText.
    int PrintText()
    {
        QTranslator czech;
        InstallCzech(czech);
        const QString text = parser_.isSet(help_) ? parser_.helpText()
                                                  : QCoreApplication::applicationName() + QLatin1Char(' ') +
                                                        QCoreApplication::applicationVersion() + QLatin1Char('\n');
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }

    // With the application made, which has taken out Qt's own options: an exit code when the rest of
    // the command line is wrong. Nothing on it is read beyond that.
    std::optional<int> Refusal()
    {
        QTranslator czech;
        InstallCzech(czech);
        std::optional<int> exitCode;
        if (!parser_.parse(QCoreApplication::arguments())) {
            Complain(parser_.errorText());
            exitCode = 1;
        } else if (!parser_.positionalArguments().isEmpty()) {
            Complain(QStringLiteral("Program nepřijímá žádné argumenty; zadáno: %1.")
                         .arg(parser_.positionalArguments().join(QLatin1Char(' '))));
            exitCode = 1;
        }
        return exitCode;
    }

private:
    // The parser's own words ("Použití", "Volby", "Neznámá volba") from Qt's Czech translation, for as
    // long as the translator lives (its destructor takes it out again).
    static void InstallCzech(QTranslator& czech)
    {
        if (czech.load(QStringLiteral("qtbase_cs"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(&czech);
    }

    static void Complain(const QString& message)
    {
        const QString text = QCoreApplication::applicationName() + QStringLiteral(": ") + message +
                             QStringLiteral("\nNápovědu vypíše: ") + QCoreApplication::applicationName() +
                             QStringLiteral(" --help\n");
        std::fputs(text.toLocal8Bit().constData(), stderr);
    }

    QCommandLineParser parser_;
    const QCommandLineOption help_{{QStringLiteral("h"), QStringLiteral("help")},
                                   QStringLiteral("Vypíše tuto nápovědu a skončí.")};
    const QCommandLineOption version_{{QStringLiteral("v"), QStringLiteral("version")},
                                      QStringLiteral("Vypíše název a verzi programu a skončí.")};
};

// The icon the desktop shows for the program, drawn from the same file that is installed, at the sizes
// window managers ask for.
QIcon ProgramIcon()
{
    QSvgRenderer drawing(QStringLiteral(":/" TRASOBOT_APP_ID ".svg"));
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        drawing.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationVersion(QStringLiteral(TRASOBOT_VERSION));
    {
        CommandLine commandLine;
        if (commandLine.AsksForText(argc, argv)) {
            QCoreApplication application(argc, argv);
            return commandLine.PrintText();
        }
        if (const QString override = CommandLine::DesignOverride(argc, argv); !override.isEmpty()) {
            QCoreApplication application(argc, argv);
            return CommandLine::RefuseOverride(override);
        }
    }
    vcl::TApplication application(argc, argv);
    if (const std::optional<int> exitCode = CommandLine().Refusal())
        return *exitCode;
    // Docks and task bars group the window under the installed desktop entry and show its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(TRASOBOT_APP_ID));
    QApplication::setWindowIcon(ProgramIcon());
    application.Initialize();
    application.CreateForm(Form1);
    return application.Run();
}
