// Pictures of the handset for the documentation, against the substitute operator: at rest
// once registered, and during a call to its echo line. Runs only when TALVO_SCREENSHOT_DIR
// names where to put them, normally under a virtual X display:
//
//   xvfb-run -a env QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 TALVO_SCREENSHOT_DIR=docs
//       build/tests/talvo_ui_tests --gtest_filter='Screenshot*'
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPixmap>
#include <QTest>
#include <cstdlib>

#include "engine/deployment.h"
#include "engine/dialed_numbers.h"
#include "engine/volume_settings.h"
#include "tests/support/operator_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/support/ui_app.h"
#include "ui/handset_layout.h"
#include "ui/message_box.h"
#include "ui/phone_window.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;

bool waitForText(PhoneWindow& window, int id, const QString& text) {
    return test::waitUntil([&] { return window.controlText(id) == text; }, 15s);
}

void pause(std::chrono::milliseconds time) {
    test::waitUntil([] { return false; }, time);
}

TEST(ScreenshotTest, HandsetAtRestAndDuringACall) {
    const char* out = std::getenv("TALVO_SCREENSHOT_DIR");
    if (!out || !*out) GTEST_SKIP() << "TALVO_SCREENSHOT_DIR is not set";
    test::ensureUiApp();
    MessageBoxes::setRecorder([](const QString&, const QString&) {});

    test::OperatorFixture op;
    ASSERT_TRUE(op.start({"--banner", "Welcome to TALVO PHONE  *  dial 600 to test"}));
    Deployment deployment;
    std::string error;
    ASSERT_TRUE(loadDeployment(op.deploymentPath(), deployment, error)) << error;
    test::TempDir home;
    RecordFiles files(home.prefix());
    saveDeviceChoice(files, {"default", "default"});
    std::string recent = "600\r\n01711234567\r\n";
    files.replaceWhole(kDialedNumberFile, recent.data(), recent.size());

    PhoneWindow window(deployment, files, MediaControls::silent());
    window.setProcessEnd([](int) {});
    window.useAccount(AccountBlock::fromLogin("1001", "1234", ""));
    window.initialise();
    window.move(40, 40);
    window.show();
    ASSERT_TRUE(waitForText(window, handset::kStatus, "Registered"));
    test::waitUntil([&] { return window.controlText(handset::kBalance) != "--- $"; }, 5s);
    pause(6000ms);  // the banner runs into view
    ASSERT_TRUE(window.grab().save(QString::fromLocal8Bit(out) + "/phone-window.png"));

    window.dialBox().setEditText("600");
    QTest::mouseClick(window.control(handset::kCall), Qt::LeftButton);
    ASSERT_TRUE(waitForText(window, handset::kStatus, "Connected"));
    ASSERT_TRUE(waitForText(window, handset::kDuration, "0:07 "));
    ASSERT_TRUE(window.grab().save(QString::fromLocal8Bit(out) + "/phone-window-call.png"));
    window.exitPhone();
    MessageBoxes::setRecorder({});
}

}  // namespace
}  // namespace talvo
