#pragma once

#include <string>
#include <string_view>

#include "engine/diagnostic_sink.h"

namespace talvo {

struct PhoneOptions;

// What the phone writes to its diagnostic log (the file itself: platform/diagnostic_log.h).
//
// The engine's datagrams and media become records: a SIP message in full, with a header line
// naming the direction, the peer and the size, then each of its lines indented by two blanks
// (the records --trace prints on standard error too); the directory, balance and SMS
// datagrams as one line each. A PIN never reaches the log: the one message that carries it in
// the clear, the text registration, shows its PIN line masked.
class EngineLog : public DiagnosticSink {
  public:
    // `toStderr`: --trace, the records also go to standard error.
    explicit EngineLog(bool toStderr) : toStderr_(toStderr) {}

    void datagramSent(DatagramPeer peer, const Ipv4Endpoint& to, std::string_view bytes) override;
    void datagramReceived(DatagramPeer peer, const Ipv4Endpoint& from,
                          std::string_view bytes) override;
    void mediaStarted(const Ipv4Endpoint& remote) override;
    void mediaStopped() override;

  private:
    void datagram(bool sent, DatagramPeer peer, const Ipv4Endpoint& endpoint,
                  std::string_view bytes);

    bool toStderr_;
};

// A received or built SIP text as a record shows it: every CR LF line on a line of its own,
// indented by two blanks, control bytes as \xNN, the PIN of a text registration masked.
std::string describeSipText(std::string_view text);

// A change on the phone's screen, "what: text": at info, a message box at warning.
void logScreenEvent(std::string_view what, std::string_view text);

// The window's trace hooks: each trace text to the log as a screen event (and, with --trace,
// on standard error as before).
void windowTraceToLog(std::string_view text);
void windowTraceToLogAndStderr(std::string_view text);

// Opens the log --log names, if any, and writes the start line; false with the reason in
// `error` when the file cannot be written.
bool openLogFromOptions(const PhoneOptions& options, std::string_view frontEnd, std::string& error);
// Writes the start line of a log that was opened otherwise (the window's setting).
void logStart(std::string_view frontEnd);

}  // namespace talvo
