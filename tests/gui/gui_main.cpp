// The window tests run in one QApplication per process, offscreen unless a
// platform is named, in a home of their own (support/isolated_home.h): the
// program's own settings store (the recent files) goes to a folder of the run,
// never to the user's.
#include "support/isolated_home.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    orvane::testing::Isolated_Home home;
    if (!home.Ok()) {
        std::fprintf(stderr, "no temporary folder for the test's home\n");
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    orvane::testing::Isolate_Test_Home(home);
    return RUN_ALL_TESTS();
}
