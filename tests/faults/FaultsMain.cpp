// The fault tests drive the real main window, so they run inside the application object, on the
// offscreen platform unless told otherwise.
#include <gtest/gtest.h>

#include <QByteArray>

#include "vcl/Application.h"

int main(int argc, char** argv)
{
#ifdef FAULTS_SCREEN_CONFIG
    // Suites that need a screen of a given size describe it to the offscreen platform.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" FAULTS_SCREEN_CONFIG);
#else
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    testing::InitGoogleTest(&argc, argv);
    vcl::TApplication application(argc, argv);
    application.Initialize();
    return RUN_ALL_TESTS();
}
