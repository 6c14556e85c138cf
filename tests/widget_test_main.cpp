#include <QApplication>
#include <gtest/gtest.h>

// Widget tests need one application object for the whole process, on the
// offscreen platform (with the screens a test run gives it, if any).
int main(int argc, char* argv[]) {
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QStringLiteral("offscreen"))) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
