// Requests within a call's dialog, both ways: the other side's BYE and re-INVITE in the forms
// real callees use, hold and resume answered with a challenge or a refusal, and the route a
// proxy that record-routes the call asks for.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "records/call_log_store.h"
#include "tests/support/engine_harness.h"
#include "tests/support/sip_texts.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;
using test::answerTo;
using test::Datagram;
using test::headerValue;
using test::incomingInvite;
using test::kPeerSdp;
using test::withBody;

// Only the first match of `from` is swapped; if `from` is absent the text comes back unchanged.
// For example, replacing "p1" with "p2" in kProxyChallenge changes just the nonce.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// `answer` with its To tag (the harness's "as1") replaced, or removed when `tag` is empty.
std::string withToTag(const std::string& answer, const std::string& tag) {
    // Only the first ";tag=as1" in the answer changes. For example, tag "c999" turns it into
    // ";tag=c999", and an empty tag deletes it, which gives a 200 with no To tag.
    return replaced(answer, ";tag=as1", tag.empty() ? "" : ";tag=" + tag);
}

// The text after "tag=" in a From or To value.
std::string tagOf(const std::string& value) {
    std::size_t at = value.find("tag=");
    return at == std::string::npos ? "" : value.substr(at + 4);
}

// Extra lines for a 407 answer. The blank line closes the headers with no body. The retry's
// Proxy-Authorization is checked for nonce "p1", and one test swaps the nonce to "p2" to make a
// second, different challenge.
const std::string kProxyChallenge =
    "Proxy-Authenticate: Digest realm=\"talvo\", nonce=\"p1\"\r\nContent-Length: 0\r\n\r\n";

// Every test starts from an engine that has already registered with the harness's switch; SetUp
// stops the test if registration fails.
class InDialogRequestsTest : public ::testing::Test {
  protected:
    test::EngineHarness h;
    void SetUp() override { ASSERT_TRUE(h.startRegistered()); }

    // The switch's address, which the digest uri of a retried hold INVITE is expected to name.
    std::string host() const { return "127.0.0.1:" + std::to_string(h.sipSwitch.port()); }
    // The engine must report DialResult::Sent and the switch must receive the INVITE. If no INVITE
    // arrives, an empty Datagram is returned so the failed expectation is reported rather than the
    // test crashing here.
    Datagram dial(const std::string& number = "1002") {
        EXPECT_EQ(h.engine->dial(number), DialResult::Sent);
        auto invite = h.sipSwitch.receiveStarting("INVITE ");
        EXPECT_TRUE(invite);
        return invite.value_or(Datagram{});
    }
    // A call to 1002 answered 200 (`extra` lines added to the 200) with To tag `tag`.
    Datagram connected(const std::string& tag = "as1", const std::string& extra = "") {
        Datagram invite = dial();
        // The 200 goes back to the address the INVITE came from. It carries kPeerSdp so the phone
        // has the far side's media.
        h.sipSwitch.send(invite.from,
                         withBody(withToTag(answerTo(invite, "200 OK", extra), tag), kPeerSdp));
        // Waiting for both the ACK and the Connected status means every caller starts from a
        // confirmed dialog whose To tag is `tag`.
        EXPECT_TRUE(h.sipSwitch.receiveStarting("ACK "));
        EXPECT_TRUE(h.screen.waitFor("status: Connected"));
        return invite;
    }
    // A call from 1002 (`invite`), answered here.
    void answered(const std::string& invite) {
        // The phone is expected to send a 183 before anything else. Only after that is the engine
        // asked to answer.
        h.sipSwitch.send(h.phoneSip, invite);
        ASSERT_TRUE(h.sipSwitch.receiveStarting("SIP/2.0 183 "));
        ASSERT_TRUE(h.engine->answer());
        ASSERT_TRUE(h.screen.waitFor("status: Connected"));
    }
    // A request of the far side within the outgoing call `invite`.
    std::string farRequest(const Datagram& invite, const std::string& method,
                           const std::string& fromTag, const std::string& toTag,
                           const std::string& cseq) {
        // The To value is this phone's own From value from the INVITE with its tag swapped for
        // `toTag`, because the far side's To names this phone. The headers are left open, with no
        // Content-Length and no blank line; each caller closes them with withBody or
        // "Content-Length: 0".
        std::string text = invite.text();
        return method + " sip:1001@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:5060\r\n" +
               "From: <sip:1002@127.0.0.1>;tag=" + fromTag + "\r\nTo: " +
               replaced(headerValue(text, "From: "), tagOf(headerValue(text, "From: ")), toTag) +
               "\r\nCall-ID: " + headerValue(text, "Call-ID: ") + "\r\nCSeq: " + cseq + " " +
               method + "\r\n";
    }
    CallState callState() { return h.engine->snapshot().callState; }
    bool held() { return h.engine->snapshot().held; }
    std::string lastStatus() {
        std::string last;
        for (const auto& line : h.screen.lines())
            if (line.starts_with("status: ")) last = line;
        return last;
    }
};

// How a callee names the dialog of a call placed here: the tags of its answers, and the tags
// its BYE and re-INVITE carry ("{LOCAL}": this phone's From tag).
struct CalleeForm {
    std::string name;
    std::string provisionalTag;  // empty: no provisional answer
    std::string finalTag;        // the 200's To tag; empty: none
    std::string requestFromTag;
    std::string requestToTag;
};

// gtest prints a CalleeForm by its name in failure messages instead of dumping its bytes.
void PrintTo(const CalleeForm& c, std::ostream* out) {
    *out << c.name;
}

// Each instance places a call answered in one callee's way, then sends that callee's in-dialog
// requests.
class CalleeRequestTest : public InDialogRequestsTest,
                          public ::testing::WithParamInterface<CalleeForm> {
  protected:
    // A 183 is sent only when the form has a provisional tag. The test then waits for "Call
    // Progressing" so the early tag is taken in before the 200 arrives. An empty finalTag sends
    // the 200 with its To tag removed. For PhoneOfThisMake, that means a 183 tagged c999 followed
    // by an untagged 200.
    Datagram connectAsTheCalleeDoes() {
        const CalleeForm& form = GetParam();
        Datagram invite = dial();
        if (!form.provisionalTag.empty()) {
            h.sipSwitch.send(
                invite.from,
                withBody(withToTag(answerTo(invite, "183 Session Progress"), form.provisionalTag),
                         kPeerSdp));
            EXPECT_TRUE(h.screen.waitFor("status: Call Progressing"));
        }
        h.sipSwitch.send(invite.from,
                         withBody(withToTag(answerTo(invite, "200 OK"), form.finalTag), kPeerSdp));
        EXPECT_TRUE(h.sipSwitch.receiveStarting("ACK "));
        EXPECT_TRUE(h.screen.waitFor("status: Connected"));
        return invite;
    }
    std::string request(const Datagram& invite, const std::string& method,
                        const std::string& cseq) {
        const CalleeForm& form = GetParam();
        std::string toTag = form.requestToTag;
        // "{LOCAL}" becomes the tag from this phone's own INVITE From header, which is the To tag
        // a standard callee addresses the phone by.
        if (toTag == "{LOCAL}") toTag = tagOf(headerValue(invite.text(), "From: "));
        return farRequest(invite, method, form.requestFromTag, toTag, cseq);
    }
};

// In every form, a re-INVITE (CSeq 20) and then a BYE (CSeq 21) must each be matched to the dialog
// and answered 200. The call must end once, leaving exactly one Dialed log entry.
TEST_P(CalleeRequestTest, ReInviteIsAnsweredAndByeEndsTheCallOnce) {
    Datagram invite = connectAsTheCalleeDoes();
    h.sipSwitch.send(invite.from, withBody(request(invite, "INVITE", "20"), kPeerSdp));
    auto ok = h.sipSwitch.receiveStarting("SIP/2.0 ");
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->text().starts_with("SIP/2.0 200 OK\r\n")) << ok->text();

    // A BYE has no body, so the header block is closed with a zero Content-Length.
    h.sipSwitch.send(invite.from, request(invite, "BYE", "21") + "Content-Length: 0\r\n\r\n");
    auto byeOk = h.sipSwitch.receiveStarting("SIP/2.0 ");
    ASSERT_TRUE(byeOk);
    EXPECT_TRUE(byeOk->text().starts_with("SIP/2.0 200 OK\r\n")) << byeOk->text();
    EXPECT_TRUE(h.screen.waitFor("status: Call Disconnected"));
    EXPECT_EQ(callState(), CallState::Idle);
    EXPECT_EQ(h.engine->callLog().loadList(CallLogKind::Dialed).size(), 1u);
}

// The lambda names each instance after its form, so the cases read as
// CalleeRequestTest/…/StandardCallee and so on.
INSTANTIATE_TEST_SUITE_P(
    Callees, CalleeRequestTest,
    ::testing::Values(
        // A phone of this make: its 183's tag, a 200 that repeats the INVITE's To line, and
        // requests with a From tag of its own and the 183's tag as To.
        CalleeForm{"PhoneOfThisMake", "c999", "", "c222", "c999"},
        CalleeForm{"StandardCallee", "", "t1", "t1", "{LOCAL}"},
        CalleeForm{"StandardCalleeWithEarlyDialog", "t1", "t1", "t1", "{LOCAL}"}),
    [](const auto& test) { return test.param.name; });

// The hold re-INVITE's 407 carries To tag proxy7 instead of the dialog's as1. The retry and the
// later BYE must still use as1.
TEST_F(InDialogRequestsTest, ChallengedHoldIsAnsweredAndTheChallengeNeverBecomesTheDialogsTag) {
    Datagram invite = connected();
    h.engine->toggleHold();
    auto hold = h.sipSwitch.receiveStarting("INVITE ");
    ASSERT_TRUE(hold);
    std::string challenge =
        withToTag(answerTo(*hold, "407 Proxy Authentication Required", kProxyChallenge), "proxy7");
    h.sipSwitch.send(invite.from, replaced(challenge, ";tag=as1", ""));
    // An ACK for a non-2xx final answer reuses the challenged INVITE's CSeq number. Here that is
    // 2: the call's INVITE was 1 and the hold was 2.
    auto ack = h.sipSwitch.receiveStarting("ACK ", 2s);
    ASSERT_TRUE(ack) << "the challenge is acknowledged";
    EXPECT_EQ(headerValue(ack->text(), "CSeq: "), "2 ACK");
    EXPECT_EQ(headerValue(ack->text(), "Call-ID: "), headerValue(invite.text(), "Call-ID: "));
    // The retry takes the next CSeq number, 3. Its digest uri is the request target, sip:1002 at
    // the switch's address.
    auto retry = h.sipSwitch.receiveStarting("INVITE ", 2s);
    ASSERT_TRUE(retry) << "and the hold is asked again with credentials";
    EXPECT_EQ(headerValue(retry->text(), "CSeq: "), "3 INVITE");
    EXPECT_TRUE(headerValue(retry->text(), "To: ").ends_with(";tag=as1"));
    EXPECT_TRUE(headerValue(retry->text(), "Proxy-Authorization: ")
                    .starts_with("Digest username=\"1001\", realm=\"talvo\", nonce=\"p1\", "
                                 "uri=\"sip:1002@" +
                                 host() + "\""));
    // This SDP line is the hold marker, so the retry still asks for hold and not for a plain
    // re-offer.
    EXPECT_NE(retry->text().find("c=IN IP4 0.0.0.0\r\n"), std::string::npos);
    EXPECT_NE(headerValue(retry->text(), "Via: "), headerValue(hold->text(), "Via: "))
        << "a new transaction, with a branch of its own";

    // The 200 answers the retry, not the first hold INVITE, and it must be ACKed like any 2xx to
    // an INVITE.
    h.sipSwitch.send(invite.from, withBody(answerTo(*retry, "200 OK"), kPeerSdp));
    EXPECT_TRUE(h.sipSwitch.receiveStarting("ACK ", 2s));
    EXPECT_TRUE(h.screen.waitForTimes("status: Hold", 2));
    EXPECT_TRUE(held());

    // Hanging up after hold must still address the callee by as1. The challenge's proxy7 must not
    // have replaced it.
    h.engine->hangUp();
    auto bye = h.sipSwitch.receiveStarting("BYE ");
    ASSERT_TRUE(bye);
    EXPECT_TRUE(headerValue(bye->text(), "To: ").ends_with(";tag=as1")) << bye->text();
}

// Here the dialog was created by the switch's INVITE "call-b", so the 407 goes to the phone's SIP
// address. The ACK and the retry must both stay within Call-ID call-b.
TEST_F(InDialogRequestsTest, ChallengeToTheHoldOfAReceivedCallIsAnsweredWithinItsDialog) {
    answered(incomingInvite("call-b"));
    h.engine->toggleHold();
    auto hold = h.sipSwitch.receiveStarting("INVITE ");
    ASSERT_TRUE(hold);
    h.sipSwitch.send(h.phoneSip,
                     answerTo(*hold, "407 Proxy Authentication Required", kProxyChallenge));
    auto ack = h.sipSwitch.receiveStarting("ACK ", 2s);
    ASSERT_TRUE(ack);
    EXPECT_EQ(headerValue(ack->text(), "Call-ID: "), "call-b");
    auto retry = h.sipSwitch.receiveStarting("INVITE ", 2s);
    ASSERT_TRUE(retry);
    EXPECT_EQ(headerValue(retry->text(), "Call-ID: "), "call-b");
    EXPECT_NE(retry->text().find("Proxy-Authorization: "), std::string::npos);
}

// What the far side may answer a hold with that it did not take.
struct Refusal {
    std::string name;
    bool challengedTwice;  // a challenge, then a challenge to the credentials
    // The status line of the final answer the switch sends to the hold.
    std::string status;
};

void PrintTo(const Refusal& r, std::ostream* out) {
    *out << r.name;
}

// Each instance puts a connected call on hold and answers the hold with one Refusal.
class HoldRefusalTest : public InDialogRequestsTest,
                        public ::testing::WithParamInterface<Refusal> {};

TEST_P(HoldRefusalTest, LeavesTheCallConnectedAndSaysTheHoldFailed) {
    Datagram invite = connected();
    h.engine->toggleHold();
    auto hold = h.sipSwitch.receiveStarting("INVITE ");
    ASSERT_TRUE(hold);
    // When the Refusal is challengedTwice, the first hold is challenged and ACKed. The retry then
    // takes the place of `hold`, so the final refusal answers the retry.
    if (GetParam().challengedTwice) {
        h.sipSwitch.send(invite.from,
                         answerTo(*hold, "407 Proxy Authentication Required", kProxyChallenge));
        ASSERT_TRUE(h.sipSwitch.receiveStarting("ACK ", 2s));
        hold = h.sipSwitch.receiveStarting("INVITE ", 2s);
        ASSERT_TRUE(hold);
    }
    // The second 407 repeats the same challenge. The other refusals end their headers with no
    // body.
    std::string extra = GetParam().challengedTwice ? kProxyChallenge : "Content-Length: 0\r\n\r\n";
    h.sipSwitch.send(invite.from, answerTo(*hold, GetParam().status, extra));
    auto ack = h.sipSwitch.receiveStarting("ACK ", 2s);
    ASSERT_TRUE(ack);
    // The ACK must carry the refused INVITE's CSeq number, taken here as its first character. For
    // example, "3 INVITE" gives "3 ACK". This works because the numbers here are 2 or 3.
    EXPECT_EQ(headerValue(ack->text(), "CSeq: "),
              headerValue(hold->text(), "CSeq: ").substr(0, 1) + " ACK");
    EXPECT_TRUE(h.screen.waitFor("status: Hold Failed"));
    // After a refusal the phone must not try the hold again. 500 ms of silence from the phone is
    // taken as proof.
    EXPECT_FALSE(h.sipSwitch.receiveStarting("INVITE ", 500ms)) << "no further try";
    // A refused hold leaves the call as it was: still connected and not held, with the BYE
    // addressed by the dialog's tag as1.
    EXPECT_EQ(callState(), CallState::Connected);
    EXPECT_FALSE(held());
    h.engine->hangUp();
    auto bye = h.sipSwitch.receiveStarting("BYE ");
    ASSERT_TRUE(bye);
    EXPECT_TRUE(headerValue(bye->text(), "To: ").ends_with(";tag=as1"));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HoldRefusalTest,
    ::testing::Values(Refusal{"NotAcceptable", false, "488 Not Acceptable Here"},
                      Refusal{"ServerError", false, "500 Server Internal Error"},
                      Refusal{"CredentialsRefused", true, "407 Proxy Authentication Required"}),
    [](const auto& test) { return test.param.name; });

// A 481 means the far side has no such dialog. The phone must send a BYE and return to Idle
// instead of keeping the call up.
TEST_F(InDialogRequestsTest, HoldThatTheOtherSideNoLongerKnowsEndsTheCall) {
    Datagram invite = connected();
    h.engine->toggleHold();
    auto hold = h.sipSwitch.receiveStarting("INVITE ");
    ASSERT_TRUE(hold);
    h.sipSwitch.send(invite.from, answerTo(*hold, "481 Call/Transaction Does Not Exist",
                                           "Content-Length: 0\r\n\r\n"));
    EXPECT_TRUE(h.sipSwitch.receiveStarting("BYE ", 2s));
    EXPECT_TRUE(h.screen.waitFor("status: Call Disconnected"));
    EXPECT_EQ(callState(), CallState::Idle);
}

// Here the call's first INVITE is challenged. The retry (CSeq 2) gets a second 407 with a new
// nonce p2. The phone must ACK it with "2 ACK", send no third INVITE within 700 ms, and end the
// call, still logging it once as Dialed.
TEST_F(InDialogRequestsTest, RefusedCredentialsEndTheCallInsteadOfAskingForever) {
    Datagram invite = dial();
    h.sipSwitch.send(invite.from,
                     answerTo(invite, "407 Proxy Authentication Required", kProxyChallenge));
    ASSERT_TRUE(h.sipSwitch.receiveStarting("ACK "));
    auto retry = h.sipSwitch.receiveStarting("INVITE ");
    ASSERT_TRUE(retry);
    h.sipSwitch.send(invite.from, answerTo(*retry, "407 Proxy Authentication Required",
                                           replaced(kProxyChallenge, "p1", "p2")));
    auto ack = h.sipSwitch.receiveStarting("ACK ", 2s);
    ASSERT_TRUE(ack) << "the refusal is acknowledged";
    EXPECT_EQ(headerValue(ack->text(), "CSeq: "), "2 ACK");
    EXPECT_FALSE(h.sipSwitch.receiveStarting("INVITE ", 700ms));
    EXPECT_TRUE(h.screen.waitFor("status: Call Disconnected"));
    EXPECT_EQ(callState(), CallState::Idle);
    EXPECT_EQ(h.engine->callLog().loadList(CallLogKind::Dialed).size(), 1u);
}

// The 200 is tagged t9 and brings one Record-Route and a Contact. Every later request must go to
// that Contact as its request target, carry the Route, use To tag t9, and get a fresh Via.
TEST_F(InDialogRequestsTest, PlacedCallThatAProxyRecordRoutedFollowsItsRouteSet) {
    Datagram invite = connected("t9",
                                "Record-Route: <sip:10.0.0.1;lr>\r\n"
                                "Contact: <sip:1002@127.0.0.1:5062>\r\n");
    h.engine->toggleHold();
    auto hold = h.sipSwitch.receiveStarting("INVITE ");
    ASSERT_TRUE(hold);
    EXPECT_TRUE(hold->text().starts_with("INVITE sip:1002@127.0.0.1:5062 SIP/2.0\r\n"));
    EXPECT_EQ(headerValue(hold->text(), "Route: "), "<sip:10.0.0.1;lr>");
    EXPECT_TRUE(headerValue(hold->text(), "To: ").ends_with(";tag=t9"));
    EXPECT_NE(headerValue(hold->text(), "Via: "), headerValue(invite.text(), "Via: "))
        << "each request within the dialog is a transaction of its own";

    // The empty tag strips any ";tag=as1" from this answer, since the dialog's tag is t9.
    h.sipSwitch.send(invite.from, withBody(withToTag(answerTo(*hold, "200 OK"), ""), kPeerSdp));
    auto ack = h.sipSwitch.receiveStarting("ACK ");
    ASSERT_TRUE(ack);
    // The ACK for the hold's 200 follows the same route set as the re-INVITE.
    EXPECT_TRUE(ack->text().starts_with("ACK sip:1002@127.0.0.1:5062 SIP/2.0\r\n")) << ack->text();
    EXPECT_EQ(headerValue(ack->text(), "Route: "), "<sip:10.0.0.1;lr>");

    h.engine->hangUp();
    auto bye = h.sipSwitch.receiveStarting("BYE ");
    ASSERT_TRUE(bye);
    EXPECT_TRUE(bye->text().starts_with("BYE sip:1002@127.0.0.1:5062 SIP/2.0\r\n")) << bye->text();
    EXPECT_EQ(headerValue(bye->text(), "Route: "), "<sip:10.0.0.1;lr>");
    EXPECT_TRUE(headerValue(bye->text(), "To: ").ends_with(";tag=t9"));
    // Nothing answers the first BYE. The next BYE received must match it byte for byte: a resend,
    // not a new request.
    auto again = h.sipSwitch.receiveStarting("BYE ");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text(), bye->text()) << "the second copy is the same request";
}

// Two Record-Route lines are put into the incoming INVITE ahead of its Contact. The 183 and the
// 200 must echo both, in the same order. They must also share one Contact, beginning "<sip:1001@",
// and one To tag.
TEST_F(InDialogRequestsTest, ReceivedCallThatAProxyRecordRoutedIsAnsweredAndLedAlongIt) {
    std::string invite =
        replaced(incomingInvite("call-r"), "Contact: ",
                 "Record-Route: <sip:10.0.0.1;lr>\r\nRecord-Route: <sip:10.0.0.2;lr>\r\nContact: ");
    h.sipSwitch.send(h.phoneSip, invite);
    auto progress = h.sipSwitch.receiveStarting("SIP/2.0 183 ");
    ASSERT_TRUE(progress);
    std::string routes = "Record-Route: <sip:10.0.0.1;lr>\r\nRecord-Route: <sip:10.0.0.2;lr>\r\n";
    EXPECT_NE(progress->text().find(routes), std::string::npos) << progress->text();
    std::string contact = headerValue(progress->text(), "Contact: ");
    EXPECT_TRUE(contact.starts_with("<sip:1001@")) << progress->text();
    ASSERT_TRUE(h.engine->answer());
    auto ok = h.sipSwitch.receiveStarting("SIP/2.0 200 ");
    ASSERT_TRUE(ok);
    EXPECT_NE(ok->text().find(routes), std::string::npos);
    EXPECT_EQ(headerValue(ok->text(), "Contact: "), contact);
    EXPECT_EQ(headerValue(ok->text(), "To: "), headerValue(progress->text(), "To: "))
        << "the 200 names the dialog by the 183's tag";

    h.engine->toggleHold();
    auto hold = h.sipSwitch.receiveStarting("INVITE ");
    ASSERT_TRUE(hold);
    EXPECT_TRUE(hold->text().starts_with("INVITE sip:1002@127.0.0.1:5062 SIP/2.0\r\n"))
        << hold->text();
    EXPECT_EQ(headerValue(hold->text(), "Route: "), "<sip:10.0.0.1;lr>, <sip:10.0.0.2;lr>");
    h.engine->hangUp();
    auto bye = h.sipSwitch.receiveStarting("BYE ");
    ASSERT_TRUE(bye);
    EXPECT_TRUE(bye->text().starts_with("BYE sip:1002@127.0.0.1:5062 SIP/2.0\r\n"));
    EXPECT_EQ(headerValue(bye->text(), "Route: "), "<sip:10.0.0.1;lr>, <sip:10.0.0.2;lr>");
}

}  // namespace
}  // namespace talvo
