// Cost of building a REGISTER with its authorization line and wrapping it for the wire.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "sip/digest.h"
#include "sip/sip_identity.h"
#include "sip/sip_requests.h"
#include "sip/wire_transform.h"

namespace {

// A fixed loopback identity, so every iteration builds its message from the same inputs.
talvo::SipIdentity identity() {
    talvo::SipIdentity id;
    id.switchHost = "127.0.0.1";
    id.switchPort = 7075;
    id.userName = "1001";
    id.callerId = "1001";
    id.localAddress = "127.0.0.1";
    id.localSipPort = 1041;
    return id;
}

// Each iteration times building the authorization line and the REGISTER together, with the digest
// state holding a pending 401 challenge with realm, nonce and qop.
void BM_BuildRegister(benchmark::State& state) {
    auto id = identity();
    talvo::DigestState digest;
    digest.registerAuthPending = true;
    digest.registerAuthCode = 401;
    digest.realm = "talvo";
    digest.nonce = "4f1c2a9e0b7d";
    digest.qop = "auth";
    unsigned long cseq = 1;
    for (auto _ : state) {
        std::string auth = talvo::buildAuthorizationLine(digest, true, "1001", "1234",
                                                         talvo::switchHostText(id), "");
        talvo::RegisterParams params;
        params.registerTag = "111123";
        params.branch = "z9hG4bK21123";
        params.registerIdCounter = 4321;
        // Each pass gets a new CSeq, as successive REGISTERs would carry.
        params.registerCSeq = ++cseq;
        params.expiry = 60;
        params.authorizationLine = auth;
        // DoNotOptimize keeps the built message from being discarded as unused.
        benchmark::DoNotOptimize(talvo::buildRegister(id, params));
    }
}
BENCHMARK(BM_BuildRegister);

void BM_WrapRegister(benchmark::State& state) {
    const std::uint8_t prefix[5] = {0x54, 0x56, 0x31, 0x2f, 0x0a};
    const std::uint8_t key[10] = {0x3a, 0x17, 0x5c, 0x08, 0x61, 0x2d, 0x4e, 0x13, 0x70, 0x25};
    talvo::WireSettings settings;
    settings.prefix = prefix;
    settings.prefixLength = sizeof prefix;
    settings.key = key;
    settings.keyLength = sizeof key;
    // Arg 0 runs with xorMode off and Arg 1 with it on, so the two rows compare the modes on the
    // same 520-byte message.
    settings.xorMode = state.range(0) != 0;
    std::vector<std::uint8_t> message(520, 'R');
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        talvo::wrapForSend(settings, message.data(), message.size(), out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_WrapRegister)->Arg(0)->Arg(1);

}  // namespace

// Supplies main, which runs the benchmarks registered above.
BENCHMARK_MAIN();
