// The window tests run in one QApplication per process, offscreen unless a
// platform is named. The program's own settings store (the recent files) goes
// to a folder of the run, never to the user's.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir store;
    if (!store.isValid()) return 1;
    qputenv("XDG_CONFIG_HOME", store.path().toLocal8Bit());
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
