#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Who the phone is in SIP, and the fixed names its messages carry.
namespace talvo {

struct SipIdentity {
    std::string switchHost;  // dotted text
    std::uint32_t switchPort = 0;
    std::string userName;
    std::string callerId;      // the display name
    std::string localAddress;  // dotted text
    int localSipPort = 0;      // the port the SIP socket is bound to
};

inline constexpr std::string_view kUserAgent = "OrvaPCDialer-2.12";
inline constexpr std::string_view kRegisterBranchPrefix = "z9hG4bK21";  // REGISTER and REFER
inline constexpr std::string_view kInviteBranchPrefix = "z9hG4bK4509";
inline constexpr std::string_view kByeBranch = "z9hG4bK21400";

// The switch host, followed by ":" and the port unless the port is 5060.
void appendSwitchHost(std::string& out, const SipIdentity& identity);
std::string switchHostText(const SipIdentity& identity);

// localAddress ":" localSipPort, as Via and Contact announce it.
void appendLocalHostPort(std::string& out, const SipIdentity& identity);

// "From: " callerId " <sip:" userName "@" switch host ">;tag=" tag
void appendFrom(std::string& out, const SipIdentity& identity, std::string_view tag);
// "To: <sip:" number "@" switch host ">", then ";tag=" tag when there is one.
void appendTo(std::string& out, const SipIdentity& identity, std::string_view number,
              std::string_view tag);
// counter "@" localAddress: the Call-ID of a registration or call the phone starts.
void appendLocalCallId(std::string& out, unsigned long counter, const SipIdentity& identity);

// Three digits from separate process-clock readings: modulo 10, 3 and 5.
std::string clockDigits();

// Where a session's Call-ID numbers start: 0 to 99999, drawn at random. The process clock
// reads nearly the same in every phone just started, and phones behind two routers often
// share a private address, so a clock-made number would name their calls alike; a proxy
// then takes one phone's request for a repeat of the other's.
unsigned long freshCallIdNumber();

}  // namespace talvo
