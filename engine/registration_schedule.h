#pragma once

// The registration schedule's timing: directory passes, REGISTER retries and refreshes, and the
// wait after a refused PIN.
namespace talvo {

inline constexpr int kDirectoryPassMs = 1000;
inline constexpr int kRegisterRetryMs = 3000;
inline constexpr int kRegisterRefreshMs = 45000;
inline constexpr int kMaxUnansweredRegisters = 4;
inline constexpr long kLongestRegisterBackoffMs = 10 * 60 * 1000;

}  // namespace talvo
