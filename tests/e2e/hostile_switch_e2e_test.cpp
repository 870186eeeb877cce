// The console phone against a switch that is broken or hostile: it refuses every
// registration with a new challenge, challenges a call after the user gave it up, replays a
// provisional answer after the answer, lets a stranger call into a call, and forges datagrams
// of other dialogs from its own address. The phone must neither flood the switch nor let any
// of it end, move or revive a call.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/udp_socket.h"
#include "tests/support/operator_fixture.h"
#include "tests/support/phone_process.h"
#include "tests/support/trace_blocks.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;
using test::TraceBlock;

// Statuses that must not follow "Connected" while the call is meant to go on.
const std::vector<std::string> kCallEndingStatuses = {
    "status: Call Disconnected", "status: Transfer Successfull", "status: Invalid Login",
    "status: Call Progressing",  "status: Missed Call",          "status: Disconnecting"};

class HostileSwitchE2eTest : public ::testing::Test {
  protected:
    test::OperatorFixture op;

    std::string homeOf(const std::string& user) { return op.directory() + "/home-" + user; }

    // A console phone for `user` (PIN 1234) without sound devices; registered unless told not
    // to wait for it.
    std::unique_ptr<test::PhoneProcess> phone(const std::string& user, bool waitRegistered = true) {
        std::filesystem::create_directories(homeOf(user));
        auto p = std::make_unique<test::PhoneProcess>();
        EXPECT_TRUE(
            p->start(op, homeOf(user), {"--user", user, "--password", "1234", "--audio", "null"}));
        if (waitRegistered) {
            EXPECT_TRUE(p->waitFor("status: Registered", 15s)) << p->output();
        }
        return p;
    }

    std::vector<TraceBlock> trace(std::size_t fromLine = 0) {
        std::vector<std::string> lines = op.process().lines();
        lines.erase(lines.begin(), lines.begin() + std::min(fromLine, lines.size()));
        return test::traceBlocks(lines);
    }
    std::size_t traceMark() { return op.process().lines().size(); }

    // The Call-ID of the latest call `number` was dialled in, as the switch got its INVITE.
    std::string callIdOfLatestInvite(const std::string& number) {
        auto invites = test::switchDatagrams(trace(), true, "INVITE sip:" + number + "@");
        return invites.empty() ? "" : invites.back().headerValue("Call-ID");
    }

    // Waits for the operator's note containing `text`; the Call-ID it names, if any.
    std::string waitForNote(const std::string& text, std::chrono::milliseconds timeout = 5s) {
        auto line = op.process().waitForLine(text, timeout);
        EXPECT_TRUE(line) << "no operator note \"" << text << "\"";
        if (!line) return "";
        const auto at = line->find("(Call-ID ");
        if (at == std::string::npos) return "";
        const auto start = at + 9;
        return line->substr(start, line->find(')', start) - start);
    }
};

// The phone's output lines from index `from` on that start with `prefix`.
std::vector<std::string> linesFrom(test::PhoneProcess& p, std::size_t from,
                                   std::string_view prefix) {
    std::vector<std::string> found;
    const std::vector<std::string> lines = p.process().lines();
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].starts_with(prefix)) found.push_back(lines[i]);
    return found;
}

std::size_t outputMark(test::PhoneProcess& p) {
    return p.process().lines().size();
}

// Whether the phone prints a line starting with `prefix` after the lines it has printed so far,
// within `timeout`.
bool printsAnew(test::PhoneProcess& p, std::string_view prefix, std::chrono::milliseconds timeout) {
    const std::size_t mark = outputMark(p);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!linesFrom(p, mark, prefix).empty()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// Dials the echo number and waits until the call is connected.
void connectEchoCall(test::PhoneProcess& p) {
    p.command("dial 600");
    ASSERT_TRUE(p.waitFor("status: Connected")) << p.output();
}

// Everything the phone printed since `mark` keeps the call up: no ending status, "Connected"
// is still the last status, and the call timer still counts.
void expectStillConnected(test::PhoneProcess& p, std::size_t mark) {
    for (const std::string& status : kCallEndingStatuses)
        EXPECT_TRUE(linesFrom(p, mark, status).empty()) << status << "\n" << p.output();
    const auto statuses = linesFrom(p, 0, "status: ");
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), "status: Connected") << p.output();
    EXPECT_TRUE(printsAnew(p, "duration: ", 3s)) << "the call timer stopped\n" << p.output();
}

// Hangs up the connected call with Call-ID `callId`: the switch gets its BYE and no CANCEL.
void hangUpWithBye(test::PhoneProcess& p, test::OperatorFixture& op, const std::string& callId) {
    const std::size_t opMark = op.process().lines().size();
    p.command("hangup");
    EXPECT_TRUE(p.waitFor("status: Call Disconnected")) << p.output();
    std::this_thread::sleep_for(500ms);
    std::vector<std::string> lines = op.process().lines();
    lines.erase(lines.begin(), lines.begin() + std::min(opMark, lines.size()));
    const auto blocks = test::traceBlocks(lines);
    EXPECT_FALSE(test::switchDatagrams(blocks, true, "BYE ", callId).empty())
        << "no BYE for the call " << callId;
    EXPECT_TRUE(test::switchDatagrams(blocks, true, "CANCEL ").empty())
        << "the hang-up of a connected call sent CANCEL";
}

// --- A registrar that refuses every REGISTER with a new challenge ---------------------------

struct RefusingRegistrar {
    std::string name;
    std::vector<std::string> operatorArgs;
};

void PrintTo(const RefusingRegistrar& c, std::ostream* out) {
    *out << c.name;
}

class ChallengeForeverE2eTest : public HostileSwitchE2eTest,
                                public ::testing::WithParamInterface<RefusingRegistrar> {};

// The phone answers a challenge at once only for a REGISTER that carried no credentials; a
// challenge to one that did is a refused PIN: "Invalid Login", then the next try after the
// schedule's 3 s, and longer after each further refusal. Eight seconds hold a handful of
// REGISTERs, not thousands.
TEST_P(ChallengeForeverE2eTest, GetsAFewRegistersAndShowsInvalidLogin) {
    constexpr int kMostRegisters = 8;
    ASSERT_TRUE(op.start(GetParam().operatorArgs));
    auto p = phone("1001", false);
    ASSERT_TRUE(op.process().waitForLine("  REGISTER sip:", 15s)) << p->output();
    int registers = 1;
    auto flood = op.process().waitForLine(
        [&registers](const std::string& line) {
            if (line.starts_with("  REGISTER sip:")) ++registers;
            return registers > kMostRegisters;
        },
        8s);
    EXPECT_FALSE(flood) << "more than " << kMostRegisters << " REGISTERs within 8 s";
    p->process().stop();
    EXPECT_FALSE(linesFrom(*p, 0, "status: Invalid Login").empty()) << p->output();
    EXPECT_TRUE(linesFrom(*p, 0, "status: Registered").empty()) << p->output();
}

INSTANTIATE_TEST_SUITE_P(
    Challenges, ChallengeForeverE2eTest,
    ::testing::Values(RefusingRegistrar{"Unauthorized401", {"--challenge-forever"}},
                      RefusingRegistrar{"ProxyAuthentication407",
                                        {"--challenge-forever", "--challenge", "407"}}),
    [](const auto& test) { return test.param.name; });

// --- An INVITE challenge that arrives after the user hung up -----------------------------------

TEST_F(HostileSwitchE2eTest, HangUpBeforeALateChallengeLeavesTheCallEndedAndLoggedOnce) {
    ASSERT_TRUE(op.start({"--invite-challenge", "407", "--delay-challenge", "1500", "--media-ports",
                          test::OperatorFixture::kMediaPorts}));
    auto p = phone("1001");
    p->command("dial 600");
    waitForNote("INVITE 1001 -> 600: challenged (407), 1500 ms late");
    p->command("hangup");
    ASSERT_TRUE(p->waitFor("status: Call Disconnected")) << p->output();
    waitForNote("INVITE 1001 -> 600: the late challenge goes out");
    std::this_thread::sleep_for(1500ms);

    EXPECT_TRUE(linesFrom(*p, 0, "status: Connected").empty()) << p->output();
    int authenticated = 0;
    for (const TraceBlock& invite : test::switchDatagrams(trace(), true, "INVITE "))
        if (invite.hasHeader("Proxy-Authorization") || invite.hasHeader("Authorization"))
            ++authenticated;
    EXPECT_EQ(authenticated, 0) << "the phone answered the challenge of a call it gave up";

    const std::size_t mark = outputMark(*p);
    p->command("calllog dialed");
    ASSERT_TRUE(p->waitFor("calllog: end")) << p->output();
    const auto rows = linesFrom(*p, mark, "calllog: ");
    ASSERT_EQ(rows.size(), 2u) << p->output();  // one record, then "end"
    EXPECT_NE(rows[0].find(" | 600 | 0:00 "), std::string::npos) << rows[0];
}

// --- A stranger's INVITE and BYE in the middle of a call ---------------------------------------

TEST_F(HostileSwitchE2eTest, StrangersInviteIsRefusedBusyAndItsByeEndsNothing) {
    ASSERT_TRUE(
        op.start({"--forge", "stranger", "--media-ports", test::OperatorFixture::kMediaPorts}));
    auto p = phone("1001");
    connectEchoCall(*p);
    const std::string callId = callIdOfLatestInvite("600");
    const std::size_t mark = outputMark(*p);
    const std::string strangerCallId = waitForNote("forge: stranger");
    waitForNote("forge: stranger's BYE");
    std::this_thread::sleep_for(1s);

    const auto blocks = trace();
    const auto answers = test::switchDatagrams(blocks, true, "SIP/2.0 ", strangerCallId);
    auto answered = [&answers](std::string_view status, std::string_view method) {
        for (const TraceBlock& b : answers)
            if (b.startLine().starts_with(status) &&
                b.headerValue("CSeq").find(method) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(answered("SIP/2.0 486", "INVITE")) << "the stranger's INVITE was not refused busy";
    EXPECT_FALSE(answered("SIP/2.0 200", "INVITE")) << "the stranger's INVITE was accepted";
    EXPECT_TRUE(answered("SIP/2.0 481", "BYE")) << "the stranger's BYE was not answered 481";
    EXPECT_TRUE(linesFrom(*p, mark, "incoming: ").empty()) << p->output();
    expectStillConnected(*p, mark);
    hangUpWithBye(*p, op, callId);
}

TEST_F(HostileSwitchE2eTest, ThirdPhoneCallingIntoACallIsRefusedAndBothPartiesStayConnected) {
    ASSERT_TRUE(
        op.start({"--account", "1001:1234", "--account", "1002:1234", "--account", "1003:1234"}));
    auto a = phone("1001");
    auto b = phone("1002");
    auto c = phone("1003");
    a->command("dial 1002");
    ASSERT_TRUE(b->waitFor("incoming: 1001")) << b->output();
    b->command("answer");
    ASSERT_TRUE(a->waitFor("status: Connected")) << a->output();
    ASSERT_TRUE(b->waitFor("status: Connected")) << b->output();
    const std::string callId = callIdOfLatestInvite("1002");
    const std::size_t markA = outputMark(*a);
    const std::size_t markB = outputMark(*b);

    c->command("dial 1001");
    auto outcome = c->process().waitForLine(
        [](const std::string& line) {
            return line == "status: Call Disconnected" || line == "status: Connected";
        },
        10s);
    ASSERT_TRUE(outcome) << c->output();
    EXPECT_EQ(*outcome, "status: Call Disconnected") << "1001 took a second caller into its call";
    if (*outcome == "status: Connected") {
        // The stranger's hang-up must not end the call it broke into either.
        c->command("hangup");
        EXPECT_TRUE(c->waitFor("status: Call Disconnected")) << c->output();
    }
    std::this_thread::sleep_for(1s);
    const std::string strangerCallId = callIdOfLatestInvite("1001");
    EXPECT_FALSE(test::switchDatagrams(trace(), true, "SIP/2.0 486", strangerCallId).empty())
        << "1001 did not answer 486 Busy Here";

    expectStillConnected(*a, markA);
    expectStillConnected(*b, markB);
    hangUpWithBye(*a, op, callId);
    EXPECT_TRUE(b->waitFor("status: Call Disconnected")) << b->output();
}

// --- A provisional answer replayed after the answer --------------------------------------------

struct ReplayedProvisional {
    std::string name;
    std::string earlyMedia;
};

void PrintTo(const ReplayedProvisional& c, std::ostream* out) {
    *out << c.name;
}

class ReplayedProvisionalE2eTest : public HostileSwitchE2eTest,
                                   public ::testing::WithParamInterface<ReplayedProvisional> {};

// The replayed answer leaves the connected call connected, the hang-up sends BYE, and the one
// hang-up ends the call once: one "Call Disconnected", one balance query.
TEST_P(ReplayedProvisionalE2eTest, LeavesTheCallConnectedAndOneHangUpEndsItOnce) {
    ASSERT_TRUE(op.start({"--early-media", GetParam().earlyMedia, "--replay-provisional", "300",
                          "--media-ports", test::OperatorFixture::kMediaPorts}));
    auto p = phone("1001");
    connectEchoCall(*p);
    const std::string callId = callIdOfLatestInvite("600");
    const std::size_t mark = outputMark(*p);
    waitForNote("replay: SIP/2.0 1");
    std::this_thread::sleep_for(700ms);
    expectStillConnected(*p, mark);

    const std::size_t opMark = traceMark();
    const std::size_t hangUpMark = outputMark(*p);
    hangUpWithBye(*p, op, callId);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(linesFrom(*p, hangUpMark, "status: Call Disconnected").size(), 1u) << p->output();
    // Each accepted registration asks the balance too (the first refresh follows the first
    // registration by one retry interval, and may fall here): those are not the call's.
    int balanceQueries = 0;
    int registrations = 0;
    for (const TraceBlock& b : trace(opMark)) {
        if (b.received() && b.service() == "balance") ++balanceQueries;
        if (b.sent() && b.service() == "switch" && b.startLine().starts_with("SIP/2.0 200") &&
            b.headerValue("CSeq").ends_with("REGISTER"))
            ++registrations;
    }
    EXPECT_EQ(balanceQueries - registrations, 1)
        << "one hang-up asked the balance " << balanceQueries - registrations << " times";
}

INSTANTIATE_TEST_SUITE_P(EarlyMedia, ReplayedProvisionalE2eTest,
                         ::testing::Values(ReplayedProvisional{"SessionProgress183", "183"},
                                           ReplayedProvisional{"Ringing180", "180"},
                                           ReplayedProvisional{"RingingThen183", "both"}),
                         [](const auto& test) { return test.param.name; });

// --- Datagrams of other dialogs from the switch's address --------------------------------------

struct ForgedDatagram {
    std::string name;
    std::string kind;  // as --forge names it
};

void PrintTo(const ForgedDatagram& c, std::ostream* out) {
    *out << c.name;
}

class ForgedDatagramE2eTest : public HostileSwitchE2eTest,
                              public ::testing::WithParamInterface<ForgedDatagram> {};

// A datagram naming another Call-ID and tags changes nothing of the call: it stays connected,
// no transfer or login failure shows, and a forged request is not answered as if it matched.
TEST_P(ForgedDatagramE2eTest, ChangesNothingOfTheCall) {
    ASSERT_TRUE(op.start(
        {"--forge", GetParam().kind, "--media-ports", test::OperatorFixture::kMediaPorts}));
    auto p = phone("1001");
    connectEchoCall(*p);
    const std::string callId = callIdOfLatestInvite("600");
    const std::size_t mark = outputMark(*p);
    const std::string forgedCallId = waitForNote("forge: " + GetParam().kind + " ");
    std::this_thread::sleep_for(1s);

    EXPECT_TRUE(test::switchDatagrams(trace(), true, "SIP/2.0 200", forgedCallId).empty())
        << "the phone accepted a request of a dialog it does not have";
    expectStillConnected(*p, mark);
    hangUpWithBye(*p, op, callId);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ForgedDatagramE2eTest,
    ::testing::Values(ForgedDatagram{"Bye", "bye"}, ForgedDatagram{"Cancel", "cancel"},
                      ForgedDatagram{"OkForBye", "bye-ok"},
                      ForgedDatagram{"TransferAccepted", "refer-accepted"},
                      ForgedDatagram{"ForbiddenRegister", "register-forbidden"}),
    [](const auto& test) { return test.param.name; });

// A 200 for the call's INVITE CSeq from another dialog, whose session names another media
// address: the phone's speech keeps going to the echo number, none reaches that address.
TEST_F(HostileSwitchE2eTest, ForgedAnswerWithNewSessionDoesNotMoveTheMedia) {
    UdpSocket elsewhere;
    ASSERT_TRUE(elsewhere.open());
    ASSERT_TRUE(elsewhere.bind(0, 0x7F000001));
    const Ipv4Endpoint forged{0x7F000001, elsewhere.boundPort()};
    ASSERT_TRUE(op.start({"--forge", "invite-ok", "--forge-media", formatEndpoint(forged),
                          "--media-ports", test::OperatorFixture::kMediaPorts}));
    auto p = phone("1001");
    connectEchoCall(*p);
    const std::string callId = callIdOfLatestInvite("600");
    const std::size_t mark = outputMark(*p);
    waitForNote("forge: invite-ok ");

    std::uint8_t buffer[2048];
    Ipv4Endpoint from;
    EXPECT_EQ(elsewhere.receiveFrom(buffer, sizeof buffer, from, 2000), -2)
        << "media went to the forged address, from " << formatEndpoint(from);
    expectStillConnected(*p, mark);
    hangUpWithBye(*p, op, callId);
}

}  // namespace
}  // namespace talvo
