/*
 * Formats the phone's identity into SIP fragments: the switch host with its port, the local host
 * and port, the From and To lines, and the counter Call-ID. It also makes short clock-based digit
 * strings and a random start for Call-ID numbers.
 */
#include "sip/sip_identity.h"

#include <random>

#include "platform/process_clock.h"
#include "platform/text_search.h"

namespace talvo {
namespace {

char clockDigit(long modulus) {
    // Each call reads the process clock anew, so the three digits in clockDigits can come from
    // different milliseconds; they lie in 0-9, 0-2 and 0-4.
    return static_cast<char>('0' + processClockMs() % modulus);
}

}  // namespace

void appendSwitchHost(std::string& out, const SipIdentity& identity) {
    out.append(identity.switchHost);
    // Example: port 5070 gives host:5070, while 5060 leaves the bare host.
    if (identity.switchPort == 5060) return;
    out.push_back(':');
    appendNumber(out, identity.switchPort);
}

std::string switchHostText(const SipIdentity& identity) {
    std::string text;
    appendSwitchHost(text, identity);
    return text;
}

void appendLocalHostPort(std::string& out, const SipIdentity& identity) {
    out.append(identity.localAddress);
    out.push_back(':');
    appendNumber(out, static_cast<unsigned long>(identity.localSipPort));
}

void appendFrom(std::string& out, const SipIdentity& identity, std::string_view tag) {
    out.append("From: ").append(identity.callerId).append(" <sip:").append(identity.userName);
    out.append("@");
    appendSwitchHost(out, identity);
    // The tag is appended even when empty, unlike appendTo.
    out.append(">;tag=").append(tag);
}

void appendTo(std::string& out, const SipIdentity& identity, std::string_view number,
              std::string_view tag) {
    out.append("To: <sip:").append(number).append("@");
    appendSwitchHost(out, identity);
    out.append(">");
    if (!tag.empty()) out.append(";tag=").append(tag);
}

void appendLocalCallId(std::string& out, unsigned long counter, const SipIdentity& identity) {
    appendNumber(out, counter);
    out.append("@").append(identity.localAddress);
}

std::string clockDigits() {
    std::string digits;
    digits.push_back(clockDigit(10));
    digits.push_back(clockDigit(3));
    digits.push_back(clockDigit(5));
    return digits;
}

unsigned long freshCallIdNumber() {
    // Each call draws from a new random_device and reduces the value modulo 100000.
    return std::random_device{}() % 100000UL;
}

}  // namespace talvo
