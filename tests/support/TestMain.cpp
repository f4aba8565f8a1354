// Test entry: widgets need an application object. X11 and end-to-end test
// programs (named *_x11_test, *_e2e_test) run on the test X server given by
// VDK_TEST_DISPLAY; the others default to Qt's offscreen platform. With
// VDK_TEST_KEYS=device they run on VDK_TEST_DEVICE_DISPLAY instead, a nested
// server whose keys come from its keyboard device (none given: no X server,
// so they skip rather than type by the other road).
// A dialog no test scripted fails the test: no test ever waits on a real modal window.
#include "controls/FakeDialogService.h"

#include <QApplication>
#include <QByteArray>
#include <gtest/gtest.h>
#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    const QByteArray self(argv[0]);
    const bool needsX = self.endsWith("_x11_test") || self.endsWith("_e2e_test");
    const QByteArray display
        = qgetenv("VDK_TEST_KEYS") == "device" ? qgetenv("VDK_TEST_DEVICE_DISPLAY") : qgetenv("VDK_TEST_DISPLAY");
    if (needsX && !display.isEmpty()) {
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else if (needsX && qgetenv("VDK_TEST_KEYS") == "device") {
        qunsetenv("DISPLAY");
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleMock(&argc, argv);
    QApplication app(argc, argv);
    TFakeDialogService strictDialogs;
    strictDialogs.OnUnscripted = [](const TFakeDialogCall& call) {
        ADD_FAILURE() << "a dialog no test scripted: " << qPrintable(call.Kind) << " \""
                      << qPrintable(call.Caption) << "\": " << qPrintable(call.Text);
    };
    return RUN_ALL_TESTS();
}
