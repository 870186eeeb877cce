#pragma once

#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/account_block.h"
#include "engine/deployment.h"
#include "engine/dialed_numbers.h"
#include "engine/engine_snapshot.h"
#include "engine/media_controls.h"
#include "engine/phone_screen.h"
#include "engine/service_record.h"
#include "engine/volume_settings.h"
#include "records/record_files.h"
#include "ui/handset_layout.h"
#include "ui/modeless_windows.h"

class QComboBox;
class QLabel;
class QMenu;
class QSlider;

namespace talvo {

class CallKeys;
class DndSwitch;
class InCallKeys;
class IncomingCallPrompt;
class PhoneEngine;
class PhoneMenus;
class ScrollingBanner;
class SmsComposeWindow;
class TopUpRequestWindow;
class SkinnedButton;
class TrayIcon;
class VolumeSliders;

// The handset: a frameless window in the shape of its skin, with the display, the dial box,
// the keys and the volume sliders. It owns the phone engine and is the engine's screen; what
// the engine shows arrives on the engine's threads and is carried over to this window's
// thread before anything is touched.
class PhoneWindow : public QWidget, public PhoneScreen {
    Q_OBJECT

  public:
    PhoneWindow(const Deployment& deployment, RecordFiles files, MediaControls media,
                QWidget* parent = nullptr);
    ~PhoneWindow() override;

    PhoneEngine& engine() { return *engine_; }

    // Start-up, before the window shows: the saved account or, without one, the account
    // dialog (false when it was closed without a login); then the audio devices.
    bool loadOrAskAccount();
    // An account given on the command line: taken and saved.
    void useAccount(const AccountBlock& account);
    void ensureAudioDevices();
    // Texts, recently dialed numbers, sliders, tray icon; then the engine's threads.
    void initialise(bool startEngine = true);

    // The only way out once running: ends a call, saves the sliders, removes the tray icon,
    // and ends the process (exit code 1) through the process-end hook.
    void exitPhone(bool removeTrayIconFirst = false);
    void setProcessEnd(std::function<void(int)> end) { processEnd_ = std::move(end); }
    // Window-side trace lines (same hook as the engine's).
    void setTrace(void (*hook)(std::string_view)) { trace_ = hook; }
    void trace(std::string_view text) const;

    // A command of the tray menu or the MENU popup.
    void runCommand(int command, bool fromTray = true);
    void editAccount();
    void editAudioDevices();
    void openTransfer();
    void openConference();
    // The ADD CALL key: the conference dialog, or while a conference is up the menu of its
    // parties to drop one (open while partyMenu() is not null).
    void conferenceKey();
    QMenu* partyMenu() const { return partyMenu_; }
    void toggleHold();
    // The MUTE key: the microphone's speech out as silence, or back.
    void toggleMute();
    void raiseFromTray();
    // A number picked in the phone book or the call log: it goes into the dial box and, when
    // no call is under way, is called.
    void callNumber(const QString& number);

    QWidget* control(int id) const;
    // How many times its own size the handset is drawn (below 1 on a screen too short for it).
    qreal handsetScale() const { return scale_; }
    QString controlText(int id) const;
    QComboBox& dialBox() const { return *dialBox_; }
    ModelessWindows& modelessWindows() { return modeless_; }
    IncomingCallPrompt& incomingCall() { return *incoming_; }
    PhoneMenus& menus() { return *menus_; }
    TrayIcon& trayIcon() { return *tray_; }
    InCallKeys& inCallKeys() { return *inCallKeys_; }
    DndSwitch& dndSwitch() { return *dnd_; }
    ScrollingBanner& banner() { return *banner_; }
    const AudioDeviceChoice& audioDevices() const { return devices_; }
    bool saveAccountFlag() const { return saveAccount_; }
    bool pickingContact() const { return pickingContact_; }
    QString lastNumber() const { return lastNumber_; }

    // The engine's screen (any thread).
    void showStatus(std::string_view text) override;
    void showBalance(std::string_view text) override;
    void showDuration(std::string_view text) override;
    void showBanner(std::string_view text) override;
    void showRate(std::string_view text) override;
    void showTalkTime(std::string_view text) override;
    void offerIncomingCall(std::string_view caller) override;
    void closeIncomingCall() override;
    void showMissedCall(std::string_view caller) override;
    void showSmsOutcome(std::string_view text) override;
    void setLastNumber(std::string_view number) override;
    void showMessage(std::string_view text, std::string_view caption) override;
    void smsLogChanged() override;
    void showTopUpMessage(std::string_view text, std::string_view caption, TopUpIcon icon) override;
    void showTopUpWaiting(bool shown) override;
    void showTopUpCountries(const std::vector<std::string>& names) override;
    void showTopUpOperators(const std::vector<TopUpOperatorChoice>& operators) override;
    void showTopUpQuote(const TopUpQuote& quote) override;
    void showTopUpProgress(std::string_view text) override;
    void showTopUpPending(std::string_view text) override;
    void resetTopUpRequest() override;
    void topUpLogChanged() override;
    void showTopUpHistory() override;
    // The SMS log's "Forward": the text goes to the compose window, opened if need be.
    void forwardSms(const QString& text);
    // The compose window, open (or brought to the front), given `numbers` as recipients.
    SmsComposeWindow* composeSmsTo(const QStringList& numbers);
    void openPhoneBookForSms();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildSkin();
    QRect place(const QRect& rect) const { return handset::scaled(rect, scale_); }
    void buildKeys();
    void buildDisplay();
    void buildDialBox();
    void buildSliders();
    void connectKeys();
    void setKeyboardOrder();
    void setText(int id, std::string_view text);
    void later(std::function<void()> work);
    // `action` on the top-up request window, on the window's thread, if the window is still open.
    void inTopUpWindow(std::function<void(TopUpRequestWindow&)> action);
    void openModeless(ModelessKind kind);
    // Moves a new window of `kind` beside the handset.
    void placeBeside(ModelessKind kind, QWidget& window);
    void setUpServiceWindows();
    // Do Not Disturb from the display's switch or the right-click menu.
    void setDoNotDisturb(bool on);
    // The in-call keys and who is on the line follow the engine's call state.
    void refreshCallControls();
    // The display's line under the status: the other party of the calls in `now`, or the
    // caller of a call just missed; hidden otherwise.
    void showParty(const EngineSnapshot& now);
    void openGuarded(int command);
    // Whether the SMS (or top-up) server is known; if not, says so.
    bool serviceAvailable(bool topUp);
    // Whether the service record names the server behind `port`.
    void finishRunning(bool removeTrayIconFirst);
    // The account dialog; on Login its account and save flag are taken and saved.
    bool askAccount(QWidget* parent);

    RecordFiles files_;
    MediaControls media_;
    std::unique_ptr<PhoneEngine> engine_;
    DialedNumbers dialed_;
    AccountBlock account_;
    bool saveAccount_ = false;
    AudioDeviceChoice devices_;
    QString lastNumber_;
    bool pickingContact_ = false;
    bool doNotDisturb_ = false;
    bool exiting_ = false;
    qreal scale_ = 1.0;

    std::map<int, QWidget*> controls_;
    QComboBox* dialBox_ = nullptr;
    ScrollingBanner* banner_ = nullptr;
    QSlider* speakerSlider_ = nullptr;
    QSlider* micSlider_ = nullptr;
    CallKeys* callKeys_ = nullptr;
    VolumeSliders* volumes_ = nullptr;
    PhoneMenus* menus_ = nullptr;
    TrayIcon* tray_ = nullptr;
    IncomingCallPrompt* incoming_ = nullptr;
    InCallKeys* inCallKeys_ = nullptr;
    DndSwitch* dnd_ = nullptr;
    ModelessWindows modeless_;
    std::function<void(int)> processEnd_;
    void (*trace_)(std::string_view) = nullptr;
    QMenu* partyMenu_ = nullptr;
    QString missedCaller_;         // the caller of the call missed last, until the next call
    unsigned answeredCallId_ = 0;  // the received call whose number the dial box took
};

}  // namespace talvo
