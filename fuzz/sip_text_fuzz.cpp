// Received switch datagrams: the wire decoding, then every reader and answer builder that
// takes the decoded text.
//
// Input layout: a flag byte (bit 0: xor mode), prefix, suffix and key lengths (one byte
// each, folded into their field sizes), the prefix, suffix and key bytes, then the datagram.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_search.h"
#include "sip/billing.h"
#include "sip/digest.h"
#include "sip/message_fields.h"
#include "sip/sip_ack.h"
#include "sip/sip_responses.h"
#include "sip/wire_transform.h"

namespace {

// This is the longest received datagram that is examined. The built ACK is bounded at four times
// this value.
constexpr std::size_t kReceiveLimit = 2047;

// The reader consumes the input from the front. Once the input runs out, byte() yields 0 and
// take() returns fewer bytes, so even a short input yields complete settings.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;

    std::uint8_t byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    std::vector<std::uint8_t> take(std::size_t n) {
        std::size_t taken = n < size ? n : size;
        std::vector<std::uint8_t> bytes(data, data + taken);
        data += taken;
        size -= taken;
        return bytes;
    }
};

void require(bool condition) {
    if (!condition) std::abort();
}

void readAndAnswer(std::string_view text) {
    using namespace talvo;
    DigestState digest;
    // The challenge is read with code 401. Every text field it fills must then stay within its
    // declared maximum, whatever the datagram held.
    readChallenge(text, 401, digest);
    require(digest.realm.size() <= DigestState::kMaxRealm);
    require(digest.nonce.size() <= DigestState::kMaxNonce);
    require(digest.opaque.size() <= DigestState::kMaxOpaque);
    require(digest.qop.size() <= DigestState::kMaxQop);
    // The pending flags and codes are set after parsing, so both authorization builders run on
    // whatever realm, nonce, opaque and qop the datagram supplied, once with each code.
    digest.registerAuthPending = digest.inviteAuthPending = true;
    digest.registerAuthCode = 401;
    digest.inviteAuthCode = 407;
    buildAuthorizationLine(digest, true, "4471", "pin", "203.0.113.5", "");
    buildAuthorizationLine(digest, false, "4471", "pin", "203.0.113.5:5070", "0044123");
    InviteChallengeIds ids = readInviteChallengeIds(text);
    require(ids.remoteTag.size() < 75 && ids.branch.size() < 100);

    billingBalanceText(text);
    // A value that readMinExpires returns must lie within 30..3600.
    if (auto expiry = readMinExpires(text)) require(*expiry >= 30 && *expiry <= 3600);
    RateAndTalkTime rate = readRateAndTalkTime(text);
    require(rate.rate.size() < 150);
    require(copyCSeqLine(text).size() < kCSeqLineLimit);

    // The answer builders take the received text as the message they answer. Their results are
    // discarded; only the reading and building itself is exercised.
    buildOk(text, "v=0\r\na=sendrecv");
    buildSessionProgress(text, "999123456", "v=0", {true, true, true});
    buildBusyHere(text, "<sip:198.51.100.1;lr>");
    buildRequestTerminated(text, "", cseqNumberOf(text));

    // A fixed local identity, so that only the received text varies between runs.
    SipIdentity identity{"203.0.113.5", 5070, "4471", "Alice", "192.168.1.20", 12345};
    FinalResponseAck ack = buildAckForFinalResponse(identity, text, "cid", "0044123");
    require(ack.remoteContact.size() < 200);
    require(ack.message.size() < 4 * kReceiveLimit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    std::uint8_t flags = in.byte();
    // The three lengths are folded with %: prefix and suffix become 0..49, and the key becomes
    // 0..20. When the input is shorter, take() returns fewer bytes and the settings use the actual
    // sizes.
    std::size_t prefixLength = in.byte() % 50;
    std::size_t suffixLength = in.byte() % 50;
    std::size_t keyLength = in.byte() % 21;
    std::vector<std::uint8_t> prefix = in.take(prefixLength);
    std::vector<std::uint8_t> suffix = in.take(suffixLength);
    std::vector<std::uint8_t> key = in.take(keyLength);
    // The settings point into the three vectors, which must outlive every use below.
    talvo::WireSettings settings{prefix.data(), prefix.size(), suffix.data(),   suffix.size(),
                                 key.data(),    key.size(),    (flags & 1) != 0};

    // The datagram is cut to kReceiveLimit bytes and one extra zero byte is appended. This gives
    // room for the terminator written at index decoded, which the require below keeps within the
    // vector.
    std::size_t length = in.size < kReceiveLimit ? in.size : kReceiveLimit;
    std::vector<std::uint8_t> datagram(in.data, in.data + length);
    datagram.push_back(0);
    // Decoding works in place and returns the decoded length. That length must never exceed the
    // input length.
    std::size_t decoded = talvo::unwrapReceived(settings, datagram.data(), length);
    require(decoded <= length);
    datagram[decoded] = 0;

    std::string_view text(reinterpret_cast<const char*>(datagram.data()), decoded);
    readAndAnswer(talvo::textUpToNul(text));
    return 0;
}
