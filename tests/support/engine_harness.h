#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/phone_engine.h"
#include "platform/udp_socket.h"
#include "records/record_files.h"
#include "tests/support/recording_screen.h"
#include "tests/support/temp_dir.h"

namespace talvo::test {

inline constexpr std::uint32_t kLoopback = 0x7f000001;

struct Datagram {
    Ipv4Endpoint from;
    Bytes bytes;
    std::string text() const { return std::string(bytes.begin(), bytes.end()); }
};

// A UDP socket on an ephemeral loopback port that a test speaks through.
class TestPeer {
  public:
    TestPeer();
    std::uint16_t port() const { return socket_.boundPort(); }
    Ipv4Endpoint endpoint() const { return {kLoopback, port()}; }

    std::optional<Datagram> receive(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The next datagram whose text starts with `start` (others are skipped).
    std::optional<Datagram> receiveStarting(
        const std::string& start, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    void send(const Ipv4Endpoint& to, const Bytes& bytes);
    void send(const Ipv4Endpoint& to, const std::string& text);

  private:
    UdpSocket socket_;
};

// Deployment whose fifteen directory servers are all `directory`, with the stock keys.
Deployment testDeployment(const Ipv4Endpoint& directory);

// A mode-1 answer to `request`: its header, then `attributes` scrambled with it.
Bytes directoryAnswer(const Bytes& request, const Bytes& attributes);
// Attribute value of an address: [family (2)] port (2) address (4).
Bytes endpointValue(const Ipv4Endpoint& e, bool withFamily);
// The value of header `name` (up to the line end), empty when absent.
std::string headerValue(const std::string& text, const std::string& name);

// Directory attributes naming `sipSwitch` and `balance` as the servers, with a banner.
Bytes serverAttributes(const TestPeer& sipSwitch, const TestPeer& balance);
// Answers the phone's first directory request on `directory` with the server attributes,
// incoming calls allowed, and `extraAttributes`.
void answerFirstDirectoryRequest(TestPeer& directory, const TestPeer& sipSwitch,
                                 const TestPeer& balance, const Bytes& extraAttributes);
// Accepts the phone's first REGISTER (no challenge); the phone's SIP address, or nullopt.
std::optional<Ipv4Endpoint> acceptFirstRegister(TestPeer& sipSwitch);

// A phone engine in a fresh home directory, with the test playing directory, switch and
// balance server.
class EngineHarness {
  public:
    EngineHarness();
    ~EngineHarness();

    // Starts the engine and answers its first directory request with the switch and the
    // balance server (plus `extraAttributes`).
    void startAndAnswerDirectory(const Bytes& extraAttributes = {});
    // Also accepts the first REGISTER (no challenge) and waits for "Registered".
    bool startRegistered(const Bytes& extraAttributes = {});

    TempDir home;
    RecordFiles files;
    TestPeer directory;
    TestPeer sipSwitch;
    TestPeer balance;
    RecordingScreen screen;
    // When set before the start: the engine's audio backend, with this capture mode and these
    // ring frames.
    std::unique_ptr<AudioEngine> audio;
    int endpointAudioMode = 1;
    std::vector<std::uint8_t> ringFrames;
    std::unique_ptr<PhoneEngine> engine;
    Ipv4Endpoint phoneSip{};  // where the phone's SIP datagrams come from
};

}  // namespace talvo::test
