#pragma once

// The handset program on an X display against the substitute operator: what its tests share.
// The program runs in this process (its window on the X server the test command started, with
// a notification area); every click is a real pointer event through the X server and every
// look at the handset a picture of the screen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/window_phone.h"
#include "engine/account_store.h"
#include "engine/dialed_numbers.h"
#include "engine/phone_engine.h"
#include "engine/volume_settings.h"
#include "media/wav_file.h"
#include "records/call_log_store.h"
#include "records/phone_book_lookup.h"
#include "records/phone_book_store.h"
#include "tests/desktop/x_desktop.h"
#include "tests/support/audio_compare.h"
#include "tests/support/operator_fixture.h"
#include "tests/support/phone_process.h"
#include "tests/ui/support/ui_app.h"
#include "ui/account_dialog.h"
#include "ui/audio_dialog.h"
#include "ui/call_log_window.h"
#include "ui/handset_layout.h"
#include "ui/in_call_keys.h"
#include "ui/keypad_keys.h"
#include "ui/message_box.h"
#include "ui/number_dialog.h"
#include "ui/phone_book_window.h"
#include "ui/phone_menus.h"
#include "ui/phone_window.h"
#include "ui/scrolling_banner.h"
#include "ui/skinned_button.h"
#include "ui/sms_compose_window.h"
#include "ui/sms_log_window.h"
#include "ui/topup_confirm_window.h"
#include "ui/topup_history_window.h"
#include "ui/topup_progress_window.h"
#include "ui/topup_request_window.h"

namespace talvo {

using namespace std::chrono_literals;

inline constexpr const char* kBanner = "Welcome to TALVO PHONE  *  dial 600 to test";
// The desktop behind the windows, so that what the handset does not cover is known.
inline const QColor kDesktop(0xd6, 0xdc, 0xe4);

inline QAbstractButton* buttonCaptioned(QWidget* dialog, const QString& caption) {
    for (auto* button : dialog->findChildren<QAbstractButton*>())
        if (button->text() == caption) return button;
    return nullptr;
}

inline QWidget* keypadKey(PhoneWindow& window, char digit) {
    for (const KeypadKey& key : kKeypadKeys)
        if (key.text[0] == digit) return window.control(key.id);
    return nullptr;
}

inline std::string fileText(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

class WindowPhoneE2eTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb") ||
            qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display (QT_QPA_PLATFORM=xcb and DISPLAY)";
        test::ensureUiApp();
        ASSERT_TRUE(desktop.open()) << "no X display";
        desktop.setDesktopColour(kDesktop);
        // A notification area, when the test command started one, takes a moment to appear.
        trayShown = test::waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); },
                                    std::chrono::seconds(3));
        recordMessages();
        ASSERT_TRUE(op.start(
            {"--banner", kBanner, "--media-ports", test::OperatorFixture::kMediaPorts, "--sms",
             test::OperatorFixture::kFirstSpare, "--topup", test::OperatorFixture::kFirstSpare}));
        home = op.directory() + "/home";
        std::filesystem::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("HOMEDRIVE");
        ::unsetenv("HOMEPATH");
        std::string error;
        ASSERT_TRUE(writeWavFile(path("speech.wav"), speech, error)) << error;
    }
    void TearDown() override {
        test::cancelWatchers();
        MessageBoxes::setRecorder({});
    }

    void recordMessages() {
        MessageBoxes::setRecorder([this](const QString& text, const QString& caption) {
            messages.push_back((caption + ": " + text).toStdString());
        });
    }

    // A click of the real pointer, through the X server, on the middle of `widget`.
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
        desktop.click(*widget);
    }

    // Whether the screen shows the handset's own drawing at `at` (window coordinates).
    bool screenShowsHandsetAt(PhoneWindow& window, QPoint at) {
        QImage drawn = window.grab().toImage();
        drawn.setDevicePixelRatio(1.0);
        qreal ratio = window.devicePixelRatioF();
        QColor own = drawn.pixelColor(qRound(at.x() * ratio), qRound(at.y() * ratio));
        return test::sameColour(test::XDesktop::screenColourAt(window, at), own);
    }

    // The handset logged in as 1001 at the top left, registered: without sound devices, or
    // with the sound `audio` gives.
    void startLoggedIn(const RecordFiles& files, std::optional<AudioOptions> audio = {}) {
        PhoneOptions options;
        options.deploymentFile = op.deploymentPath();
        options.user = "1001";
        options.password = "1234";
        options.audio.nullAudio = true;
        if (audio) options.audio = *audio;
        saveDeviceChoice(files, {"default", "default"});
        phone = std::make_unique<WindowPhone>(options);
        ASSERT_FALSE(phone->start());
        PhoneWindow& window = *phone->window();
        window.setProcessEnd([](int) {});
        window.move(40, 40);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(waitForText(handset::kStatus, "Registered"));
    }

    // A phone on a terminal, logged in as `user` (PIN 1234) in a home of its own and
    // registered, as another party of a call.
    std::unique_ptr<test::PhoneProcess> otherPhone(const std::string& user) {
        std::string otherHome = op.directory() + "/home-" + user;
        std::filesystem::create_directories(otherHome);
        auto other = std::make_unique<test::PhoneProcess>();
        EXPECT_TRUE(
            other->start(op, otherHome, {"--user", user, "--password", "1234", "--audio", "null"}));
        EXPECT_TRUE(other->waitFor("status: Registered", 15s)) << other->output();
        return other;
    }

    // The handset's window of `kind` open now, as its type; null when none is.
    template <class Window>
    Window* openWindow(ModelessKind kind) {
        return qobject_cast<Window*>(phone->window()->modelessWindows().current(kind));
    }

    std::string path(const std::string& name) const { return op.directory() + "/" + name; }
    std::string homeFile(const std::string& name) const { return home + "/" + name; }

    bool waitForText(int id, const QString& text, std::chrono::milliseconds timeout = 15s) {
        return test::waitUntil([&] { return phone->window()->controlText(id) == text; }, timeout);
    }

    // How well the speech, through the codec, is found in what the speaker played.
    double echoArrival() {
        std::vector<std::int16_t> received;
        std::string error;
        EXPECT_TRUE(readWavFile(path("speaker.wav"), received, error)) << error;
        std::vector<std::int16_t> coded = test::throughCodec(speech);
        double best = 0;
        for (std::size_t second = 1; second + 1 < coded.size() / 8000; ++second)
            best =
                std::max(best, test::bestAlignedCorrelation(coded, received, second * 8000, 8000));
        return best;
    }

    test::OperatorFixture op;
    std::string home;
    std::vector<std::int16_t> speech = test::speechLikeSignal(12.0);
    std::vector<std::string> messages;
    std::unique_ptr<WindowPhone> phone;
    test::XDesktop desktop;
    bool trayShown = false;
};

}  // namespace talvo
