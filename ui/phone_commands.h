#pragma once

namespace talvo::command {

// Commands of the tray menu and the MENU popup.
inline constexpr int kOpen = 32771;
inline constexpr int kPinSetting = 1105;
inline constexpr int kAudioSetting = 1106;
inline constexpr int kPhoneBook = 1107;
inline constexpr int kCallLog = 1108;
inline constexpr int kSendSms = 1119;
inline constexpr int kSmsLog = 1120;
inline constexpr int kTopUp = 1242;
inline constexpr int kAbout = 1118;
inline constexpr int kExit = 32772;

}  // namespace talvo::command
