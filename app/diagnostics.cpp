/*
 * Turns the engine's datagram and media events and the window's screen changes into diagnostic log
 * records, which --trace also sends to standard error. Each datagram gets a header naming the
 * peer, the direction, the endpoint and the size. describeSipText adds a message body line by line
 * through terminalSafe and masks the PIN line of a text registration. openLogFromOptions and
 * logStart write the line that begins a run.
 */
#include "app/diagnostics.h"

#include <unistd.h>

#include <iostream>

#include "app/console_options.h"
#include "app/console_text.h"
#include "platform/diagnostic_log.h"
#include "platform/text_search.h"

namespace talvo {
namespace {

using diagnostic_log::Level;

// This prefix, compared without regard to case, marks a text registration; only such a message has
// its P= line masked.
constexpr std::string_view kTextRegistration = "REG2U=";
constexpr std::string_view kPinLine = "P=";
// The mask replaces the whole line, so the masked text does not show the PIN's length.
constexpr std::string_view kMaskedPin = "P=********";

// Other, and any value not listed, falls through to "datagram".
const char* peerName(DatagramPeer peer) {
    switch (peer) {
        case DatagramPeer::Switch:
            return "SIP";
        case DatagramPeer::Directory:
            return "directory";
        case DatagramPeer::Balance:
            return "balance";
        case DatagramPeer::Sms:
            return "SMS";
        case DatagramPeer::Other:
            break;
    }
    return "datagram";
}

void record(Level level, const std::string& text, bool toStderr) {
    diagnostic_log::write(level, text);
    if (toStderr) traceToStderr(text);
}

}  // namespace

std::string describeSipText(std::string_view text) {
    const bool textRegistration = startsWithNoCase(text, kTextRegistration);
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        // Lines end at CR LF only; a lone LF stays inside its line, and terminalSafe shows it as
        // \x0a.
        std::size_t end = text.find("\r\n", at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? end : end - at);
        at = end == std::string_view::npos ? text.size() : end + 2;
        // An empty line is kept unless it is the last one. "A\r\n\r\n" gives "\n  A": after A, at
        // = 3, the next piece is empty with at = 5 = size, so the loop stops.
        if (line.empty() && at >= text.size()) break;
        if (textRegistration && startsWithNoCase(line, kPinLine)) line = kMaskedPin;
        out += "\n  ";
        out += terminalSafe(line);
    }
    return out;
}

void EngineLog::datagramSent(DatagramPeer peer, const Ipv4Endpoint& to, std::string_view bytes) {
    datagram(true, peer, to, bytes);
}

void EngineLog::datagramReceived(DatagramPeer peer, const Ipv4Endpoint& from,
                                 std::string_view bytes) {
    datagram(false, peer, from, bytes);
}

void EngineLog::datagram(bool sent, DatagramPeer peer, const Ipv4Endpoint& endpoint,
                         std::string_view bytes) {
    // Returns before anything is formatted when there is nowhere to write it.
    if (!toStderr_ && !diagnostic_log::isOpen()) return;
    std::string header = std::string(peerName(peer)) + (sent ? " sent to " : " received from ") +
                         formatEndpoint(endpoint) + " (" + std::to_string(bytes.size()) + " bytes)";
    // The SIP messages in full; the operator's binary services by size only (their requests
    // carry the user name and SMS texts, and the directory's answers nothing a person reads).
    if (peer == DatagramPeer::Switch)
        record(Level::Info, header + describeSipText(bytes), toStderr_);
    else if (peer == DatagramPeer::Balance && !sent)
        record(Level::Debug, header + describeSipText(bytes), toStderr_);
    else
        record(Level::Debug, header, toStderr_);
}

void EngineLog::mediaStarted(const Ipv4Endpoint& remote) {
    record(Level::Info, "media started: RTP to " + formatEndpoint(remote), toStderr_);
}

void EngineLog::mediaStopped() {
    record(Level::Info, "media stopped", toStderr_);
}

void logScreenEvent(std::string_view what, std::string_view text) {
    if (!diagnostic_log::isOpen()) return;
    Level level = what == "message" ? Level::Warning : Level::Info;
    diagnostic_log::write(level, std::string(what) + ": " + terminalSafe(text));
}

void windowTraceToLog(std::string_view text) {
    // Splits at the first ": ", so "call: ringing" becomes event "call" with text "ringing"; a
    // text with no ": " becomes a "window" event.
    std::size_t colon = text.find(": ");
    if (colon == std::string_view::npos)
        logScreenEvent("window", text);
    else
        logScreenEvent(text.substr(0, colon), text.substr(colon + 2));
}

void windowTraceToLogAndStderr(std::string_view text) {
    windowTraceToLog(text);
    traceToStderr(text);
}

bool openLogFromOptions(const PhoneOptions& options, std::string_view frontEnd,
                        std::string& error) {
    // Without --log there is nothing to open and no start line, and that counts as success.
    if (options.logFile.empty()) return true;
    if (!diagnostic_log::open(options.logFile, error)) return false;
    logStart(frontEnd);
    return true;
}

void logStart(std::string_view frontEnd) {
    // TALVO_VERSION is joined to the literals around it, so it has to expand to a string literal.
    diagnostic_log::write(Level::Info, "talvo-phone " TALVO_VERSION " started (" +
                                           std::string(frontEnd) + ", process " +
                                           std::to_string(::getpid()) + ")");
}

}  // namespace talvo
