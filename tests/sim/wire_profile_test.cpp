/*
 * Checks how the candidate wire profiles follow the configuration, and how PeerWireTable finds,
 * per peer endpoint, the profile under which a datagram decodes to text the given check accepts.
 * decode records the match for that peer and writes the decoded text, and profileOf reports the
 * recorded profile. wrapWith and unwrapWith are also checked directly for a prefix that must be
 * present and a byte an additive answer cannot carry.
 */
#include "sim/wire_profile.h"

#include <gtest/gtest.h>

#include "platform/win_rand.h"
#include "sim/peer_wire_table.h"
#include "sip/wire_transform.h"
#include "tests/sim/sim_test_support.h"

namespace talvo::sim {
namespace {

using test::bytesOf;
using test::kPhone;
using test::phoneReads;
using test::phoneSends;
using test::testConfig;

const Bytes kRegister = bytesOf("REGISTER sip:127.0.0.1:75 SIP/2.0\r\nContent-Length: 0\r\n\r\n");

// The check given to decode: a decoding counts only if its first eight bytes read REGISTER.
bool startsWithRegister(const Bytes& text) {
    return text.size() >= 8 && std::string(text.begin(), text.begin() + 8) == "REGISTER";
}

TEST(WireProfileTest, CandidatesFollowWhatTheDirectoryAnnounces) {
    auto names = [](const std::vector<WireProfile>& profiles) {
        std::vector<std::string> out;
        for (const auto& p : profiles) out.push_back(p.name);
        return out;
    };
    const OperatorConfig off = testConfig();
    // With no wire options only first-run and plain are candidates, and none is announced.
    EXPECT_EQ(names(candidateWireProfiles(off)), (std::vector<std::string>{"first-run", "plain"}));
    EXPECT_EQ(announcedProfile(candidateWireProfiles(off)), nullptr);

    // A signalling mode without a prefix makes the phone take the HTTP request line as prefix,
    // with whichever key it holds.
    const OperatorConfig http = testConfig({"--signalling-mode", "1"});
    EXPECT_EQ(
        names(candidateWireProfiles(http)),
        (std::vector<std::string>{"first-run", "http+builtin-key", "http+first-run-key", "plain"}));

    // With a wire mode the announced profile comes first, carries the configured suffix, and three
    // candidates result.
    const OperatorConfig add = testConfig({"--wire", "add", "--signalling-mode", "2"});
    auto profiles = candidateWireProfiles(add);
    ASSERT_NE(announcedProfile(profiles), nullptr);
    EXPECT_EQ(announcedProfile(profiles), &profiles.front());
    EXPECT_EQ(profiles.front().suffix, add.options.wireSuffix);
    EXPECT_EQ(profiles.size(), 3u);

    const OperatorConfig xr = testConfig({"--wire", "xor"});
    profiles = candidateWireProfiles(xr);
    EXPECT_TRUE(profiles.front().xorMode);
    // The xor profile carries no suffix.
    EXPECT_TRUE(profiles.front().suffix.empty());
}

TEST(WireProfileTest, EachPeerIsReadAndAnsweredInTheDisguiseItUses) {
    for (const char* mode : {"add", "xor"}) {
        SCOPED_TRACE(mode);
        const OperatorConfig config = testConfig({"--wire", mode});
        PeerWireTable table(candidateWireProfiles(config));
        for (const WireProfile& profile : table.profiles()) {
            SCOPED_TRACE(profile.name);
            Ipv4Endpoint peer{kPhone.address,
                              static_cast<std::uint16_t>(2000 + profile.name.size())};
            // Three rounds check that a peer once matched keeps matching the same profile.
            for (int round = 0; round < 3; ++round) {
                Bytes text;
                const Bytes sent = phoneSends(profile, kRegister);
                const WireProfile* found =
                    table.decode(peer, sent.data(), sent.size(), startsWithRegister, text);
                ASSERT_EQ(found, &profile);
                // Only the first kRegister.size() bytes are compared, since the decoded text may
                // run on past the message.
                EXPECT_EQ(Bytes(text.begin(), text.begin() + kRegister.size()), kRegister);
                EXPECT_EQ(table.profileOf(peer), &profile);
            }
            Bytes answer;
            const Bytes reply = bytesOf("SIP/2.0 200 OK\r\nCSeq: 2 REGISTER\r\n\r\n");
            // The switch's answer wrapped in the same profile must read back unchanged on the
            // phone side.
            ASSERT_TRUE(wrapWith(profile, reply.data(), reply.size(), answer));
            EXPECT_EQ(phoneReads(profile, answer), reply);
        }
    }
}

TEST(WireProfileTest, APeerThatChangesDisguiseIsFollowed) {
    const OperatorConfig config = testConfig({"--wire", "add"});
    PeerWireTable table(candidateWireProfiles(config));
    const auto& profiles = table.profiles();
    Bytes text;
    Bytes first = phoneSends(profiles.front(), kRegister);
    ASSERT_EQ(table.decode(kPhone, first.data(), first.size(), startsWithRegister, text),
              &profiles.front());
    // After a reset of its service state the phone speaks plain text from the same port.
    ASSERT_EQ(table.decode(kPhone, kRegister.data(), kRegister.size(), startsWithRegister, text),
              &profiles.back());
    // The table now records the plain profile for that peer in place of the first one.
    EXPECT_EQ(table.profileOf(kPhone), &profiles.back());
}

TEST(WireProfileTest, UnreadableDatagramsMatchNoProfile) {
    const OperatorConfig config = testConfig({"--wire", "xor"});
    PeerWireTable table(candidateWireProfiles(config));
    Bytes text = bytesOf("left over");
    const Bytes noise = {0x54, 0x56, 0x31, 0x2f, 0x0a, 0x01};
    // A failed decode clears text, so leftovers from an earlier call are never taken as a result;
    // a null pointer with length 0 matches nothing either.
    EXPECT_EQ(table.decode(kPhone, noise.data(), noise.size(), startsWithRegister, text), nullptr);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(table.decode(kPhone, nullptr, 0, startsWithRegister, text), nullptr);
    // No match records nothing for the peer.
    EXPECT_EQ(table.profileOf(kPhone), nullptr);
}

TEST(WireProfileTest, AdditivePrefixMustBeThere) {
    const OperatorConfig config = testConfig();
    const auto profiles = candidateWireProfiles(config);
    const WireProfile& firstRun = profiles.front();
    Bytes out;
    // The message without the prefix, and the prefix alone with nothing after it, both fail to
    // unwrap.
    EXPECT_FALSE(unwrapWith(firstRun, kRegister.data(), kRegister.size(), out));
    EXPECT_FALSE(unwrapWith(firstRun, firstRun.prefix.data(), firstRun.prefix.size(), out));
    const Bytes sent = phoneSends(firstRun, kRegister);
    EXPECT_TRUE(unwrapWith(firstRun, sent.data(), sent.size(), out));
}

TEST(WireProfileTest, AdditiveAnswersCannotCarryByteFF) {
    const OperatorConfig config = testConfig({"--wire", "add"});
    const auto profiles = candidateWireProfiles(config);
    const WireProfile& announced = profiles.front();
    const Bytes text = {'a', 0xff, 'b'};
    Bytes out;
    // Under the additive profile wrapWith refuses text holding 0xFF and returns false.
    EXPECT_FALSE(wrapWith(announced, text.data(), text.size(), out));
}

}  // namespace
}  // namespace talvo::sim
