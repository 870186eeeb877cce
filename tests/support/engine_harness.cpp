/*
 * Runs loopback UDP peers that play the servers a PhoneEngine talks to, and starts an engine
 * against them. The free functions build the directory's scrambled answer and a REGISTER reply.
 * startAndAnswerDirectory starts the engine, then blocks until the directory peer's first request
 * has arrived and been answered. startRegistered then also answers the first REGISTER and waits
 * for the screen to show registration.
 */
#include "tests/support/engine_harness.h"

#include "engine/account_store.h"
#include "engine/directory_request.h"
#include "platform/text_search.h"
#include "services/service_framing.h"
#include "tests/support/stock_deployment.h"

namespace talvo::test {

TestPeer::TestPeer() {
    socket_.open();
    // Port 0 lets the system pick a free port.
    socket_.bind(0, kLoopback);
}

std::optional<Datagram> TestPeer::receive(std::chrono::milliseconds timeout) {
    std::uint8_t buffer[4096];
    Datagram d;
    long n = socket_.receiveFrom(buffer, sizeof buffer, d.from, static_cast<int>(timeout.count()));
    // A negative count, from a timeout or an error, gives nullopt.
    if (n < 0) return std::nullopt;
    d.bytes.assign(buffer, buffer + n);
    return d;
}

std::optional<Datagram> TestPeer::receiveStarting(const std::string& start,
                                                  std::chrono::milliseconds timeout) {
    // Datagrams that do not match are discarded, and the remaining time is recomputed each round
    // so the whole wait stays within timeout.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        auto d = receive(left);
        if (!d) return std::nullopt;
        if (d->text().starts_with(start)) return d;
    }
}

void TestPeer::send(const Ipv4Endpoint& to, const Bytes& bytes) {
    socket_.sendTo(to, bytes.data(), bytes.size());
}

void TestPeer::send(const Ipv4Endpoint& to, const std::string& text) {
    socket_.sendTo(to, text.data(), text.size());
}

Deployment testDeployment(const Ipv4Endpoint& directory) {
    Deployment d;
    d.directoryServers.fill(directory);
    d.defaultSwitch = {kLoopback, 9};  // discard port: nothing answers there
    d.defaultBalance = {kLoopback, 9};
    setStockKeys(d);
    return d;
}

Bytes directoryAnswer(const Bytes& request, const Bytes& attributes) {
    // The answer reuses the request's header bytes verbatim, so the request must be at least
    // kMode1HeaderSize long; answerFirstDirectoryRequest checks this.
    Bytes answer(request.begin(), request.begin() + kMode1HeaderSize);
    answer.insert(answer.end(), attributes.begin(), attributes.end());
    scramble(answer.data(), answer.size(), kMode1HeaderSize);
    return answer;
}

Bytes endpointValue(const Ipv4Endpoint& e, bool withFamily) {
    Bytes v;
    // An optional 00 01 comes first, then the port and the address, each most significant byte
    // first: port 5060 gives 0x13 0xC4.
    if (withFamily) v = {0x00, 0x01};
    v.push_back(static_cast<std::uint8_t>(e.port >> 8));
    v.push_back(static_cast<std::uint8_t>(e.port));
    for (int shift = 24; shift >= 0; shift -= 8)
        v.push_back(static_cast<std::uint8_t>(e.address >> shift));
    return v;
}

std::string headerValue(const std::string& text, const std::string& name) {
    std::string value;
    copyHeaderValue(text, name, value, 1000);
    return value;
}

Bytes serverAttributes(const TestPeer& sipSwitch, const TestPeer& balance) {
    Bytes attributes;
    Bytes sw = endpointValue(sipSwitch.endpoint(), true);
    appendAttribute(attributes, 0x8001, sw.data(), sw.size());
    Bytes bal = endpointValue(balance.endpoint(), true);
    appendAttribute(attributes, 0x8013, bal.data(), bal.size());
    appendAttribute(attributes, 0x8004, "Welcome to TALVO");
    return attributes;
}

void answerFirstDirectoryRequest(TestPeer& directory, const TestPeer& sipSwitch,
                                 const TestPeer& balance, const Bytes& extraAttributes) {
    auto request = directory.receive();
    // A missing or short request is ignored, and the engine then gets no directory answer.
    if (!request || request->bytes.size() < kMode1HeaderSize) return;
    Bytes attributes = serverAttributes(sipSwitch, balance);
    const std::uint8_t incomingCalls[2] = {0, 1};
    appendAttribute(attributes, 0x8012, incomingCalls, sizeof incomingCalls);
    attributes.insert(attributes.end(), extraAttributes.begin(), extraAttributes.end());
    directory.send(request->from, directoryAnswer(request->bytes, attributes));
}

std::optional<Ipv4Endpoint> acceptFirstRegister(TestPeer& sipSwitch) {
    auto reg = sipSwitch.receiveStarting("REGISTER ");
    if (!reg) return std::nullopt;
    // The reply echoes the request's Call-ID and CSeq values so the phone can match it to its
    // REGISTER.
    sipSwitch.send(reg->from,
                   "SIP/2.0 200 OK\r\nCall-ID: " + headerValue(reg->text(), "Call-ID: ") +
                       "\r\nCSeq: " + headerValue(reg->text(), "CSeq: ") + "\r\n\r\n");
    return reg->from;
}

// files is built from home.prefix(), so home must be declared before files to be constructed
// first.
EngineHarness::EngineHarness() : files(home.prefix()) {}

EngineHarness::~EngineHarness() {
    if (engine) engine->stop();
}

void EngineHarness::startAndAnswerDirectory(const Bytes& extraAttributes) {
    Deployment deployment = testDeployment(directory.endpoint());
    writeFirstRunRecordIfMissing(files, deployment);
    engine = std::make_unique<PhoneEngine>(deployment, files, screen);
    engine->setAccount(AccountBlock::fromLogin("1001", "1234", ""));
    // audio is moved into the engine, so a second start would run without it.
    if (audio) engine->configureAudio(std::move(audio), endpointAudioMode, "", ringFrames);
    engine->start();
    answerFirstDirectoryRequest(directory, sipSwitch, balance, extraAttributes);
}

bool EngineHarness::startRegistered(const Bytes& extraAttributes) {
    startAndAnswerDirectory(extraAttributes);
    auto phone = acceptFirstRegister(sipSwitch);
    if (!phone) return false;
    // Records the address the REGISTER came from, where tests can reach the phone.
    phoneSip = *phone;
    return screen.waitFor("status: Registered");
}

}  // namespace talvo::test
