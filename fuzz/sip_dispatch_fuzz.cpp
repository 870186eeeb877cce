// Drives the engine's receive path with sequences of datagrams from the switch: wire
// un-wrapping, the dispatcher and the call state machine behind it. The first bytes choose
// the wire settings and the starting state; the rest is split into datagrams at "\n\x01\n".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/phone_engine.h"

namespace {

// This screen drops every update, so the engine can run with no display.
class NullScreen : public talvo::PhoneScreen {
  public:
    void showStatus(std::string_view) override {}
    void showBalance(std::string_view) override {}
    void showDuration(std::string_view) override {}
    void showBanner(std::string_view) override {}
};

// One temporary directory per process is made on first use for the engine's record files. If
// mkdtemp fails, /tmp is used instead. The returned path always ends with a slash.
const std::string& homeDirectory() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/talvo-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::string(made ? made : "/tmp") + "/";
    }();
    return dir;
}

// Every server address points at the loopback host, so nothing the engine sends during a run
// leaves the machine.
talvo::Deployment deployment() {
    talvo::Deployment d;
    d.directoryServers.fill({0x7f000001, 9});
    d.defaultSwitch = {0x7f000001, 9};
    d.defaultBalance = {0x7f000001, 9};
    d.firstRunPrefix = {1, 2, 3, 4, 5};
    d.firstRunKey = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    d.builtinKey = {1, 2, 3, 4, 5, 6, 7};
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Six header bytes are needed. Byte 0 holds the flag bits, byte 1 the lengths, and bytes 2..5
    // the prefix, key and suffix bytes. The prefix and the key are both taken from byte 2 onward.
    if (size < 6) return 0;
    static NullScreen screen;
    talvo::PhoneEngine engine(deployment(), talvo::RecordFiles(homeDirectory()), screen);
    const talvo::Ipv4Endpoint switchAddress{0x7f000001, 5060};
    talvo::ServiceRecord service = talvo::ServiceRecord::initial(deployment());
    service.setSwitchHost("127.0.0.1");
    service.switchPort = 5060;
    service.incomingCallsEnabled = data[0] & 1;
    service.signallingMode = (data[0] & 2) ? 2 : 1;
    service.wireXorMode = (data[0] & 4) ? 1 : 0;
    // Byte 1 packs three lengths: bits 0-2 give the prefix (capped at 4), bits 5-7 the key (capped
    // at 4), and bits 3-4 the suffix (0..3). For example, 0x2B gives prefix 3, key 1 and suffix 1.
    std::size_t prefixLength = data[1] % 8;
    if (prefixLength > 0) service.setWirePrefix(data + 2, std::min<std::size_t>(prefixLength, 4));
    service.setWireKey(data + 2, std::min<std::size_t>(data[1] >> 5, 4));
    service.setWireSuffix(data + 3, (data[1] >> 3) & 3);
    engine.useServiceRecord(service, switchAddress, (data[0] & 8) != 0);
    data += 6;
    size -= 6;

    const std::string_view separator("\n\x01\n", 3);
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::uint8_t buffer[2048];
    while (!rest.empty()) {
        std::size_t end = rest.find(separator);
        std::string_view one = rest.substr(0, end);
        // Each piece is cut to 2047 bytes, which leaves the last byte of the buffer unused. An
        // empty piece, from a leading separator or two separators in a row, is still routed with
        // length 0.
        std::size_t n = std::min<std::size_t>(one.size(), 2047);
        std::copy(one.begin(), one.begin() + static_cast<long>(n), buffer);
        engine.routeDatagram(switchAddress, buffer, static_cast<long>(n));
        // npos means this was the last piece; otherwise the three separator bytes are skipped as
        // well.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + separator.size());
    }
    // The engine is stopped before it goes out of scope, so each input starts with a new engine
    // over the same directory.
    engine.stop();
    return 0;
}
