// Shared main() of the GoogleTest programs: every test runs with a Qt application object, so that
// sockets, timers and (in GUI tests) widgets have an event loop to run on.
#include <gtest/gtest.h>

#ifdef HV_GUI_TESTS
#include <QApplication>
using App = QApplication;
#else
#include <QCoreApplication>
using App = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
#ifdef HV_GUI_TESTS
    // CTest lists the tests by running the program without the test environment: stay off-screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    App app(argc, argv);
    return RUN_ALL_TESTS();
}
