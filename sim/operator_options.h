#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ipv4.h"
#include "records/record_files.h"
#include "sim/network_impairment.h"

// The command line of the substitute operator: which accounts it knows and what its directory,
// switch and balance server tell and expect of a phone.
namespace talvo::sim {

struct AccountSpec {
    std::string user;
    std::string pin;
    std::string balance;  // decimal text, as the billing headers and the balance reply carry it
};

enum class WireMode { Off, Additive, Xor };
enum class BillingHeader { Orva, Porta, None };
// Which provisional answers the test numbers send before answering.
enum class EarlyMedia { None, Ringing, Progress, Both };
// Whether forwarded INVITEs and 200s carry a Record-Route of the switch, and in which form.
enum class RecordRouteMode { None, Loose, Strict };

// Datagrams the switch forges into a connected call (--forge): each names another dialog than
// the call's own (another Call-ID and other tags) and is otherwise well formed.
enum class ForgeKind {
    Bye,                // a BYE request
    Cancel,             // a CANCEL request
    ByeOk,              // a 200 for a BYE
    ReferAccepted,      // a 202 for a REFER
    InviteOk,           // a 200 for the call's INVITE CSeq, whose session points elsewhere
    RegisterForbidden,  // a 403 for a REGISTER
    Stranger,           // an INVITE from a stranger, then that stranger's BYE
};

struct ForgeStep {
    ForgeKind kind = ForgeKind::Bye;
    std::optional<unsigned> afterMs;  // from the call's answer; absent: --forge-after
};

// How the top-up server fails a message (--topup-fail): it closes the connection, resets it,
// or says nothing and goes on reading.
enum class TopUpFailure { Close, Reset, Silent };

struct PortRange {
    std::uint16_t first = 0;
    std::uint16_t last = 0;
};

struct OperatorOptions {
    std::string deploymentPath;  // empty: found the way the phone finds it
    std::vector<AccountSpec> accounts;
    std::optional<std::uint16_t> signallingMode;
    WireMode wireMode = WireMode::Off;
    Bytes wirePrefix;
    Bytes wireSuffix;
    Bytes wireKey;
    int challengeStatus = 401;
    bool challengeQop = true;
    bool challengeOpaque = false;
    BillingHeader billing = BillingHeader::Orva;
    std::optional<unsigned> minExpires;
    std::optional<unsigned> requireExpires;
    std::optional<Ipv4Endpoint> switchEndpoint;   // absent: the deployment's default switch
    std::optional<Ipv4Endpoint> balanceEndpoint;  // absent: the deployment's default balance
    bool announceBalance = true;
    bool switchAsText = false;
    std::optional<Ipv4Endpoint> switchOverride;
    std::optional<Ipv4Endpoint> smsServer;
    std::optional<Ipv4Endpoint> topUpServer;
    std::string ivrNumber = "111";
    std::optional<std::string> banner;
    std::optional<std::string> branding;
    std::optional<std::uint16_t> framesPerPacket;
    std::optional<std::uint16_t> jitterDepth;
    bool rtpProt = false;
    bool rtpRand = false;
    bool rtpDup = false;
    bool plainG729 = false;
    Bytes mediaPrefix;
    std::uint16_t incomingCalls = 1;
    std::vector<Ipv4Endpoint> serverList;
    bool silentDirectory = false;
    bool echoDirectoryHeader = false;  // key answers with the request's header, not one's own
    std::optional<Ipv4Endpoint> announcedSwitch;  // a switch of another make, announced instead
    bool silentSwitch = false;
    bool relayDirectory = false;
    unsigned directoryPortWindow = 32;
    // Calls.
    int inviteChallenge = 0;  // 0: none; otherwise the status (401 or 407) of the challenge
    EarlyMedia earlyMedia = EarlyMedia::None;
    std::optional<std::string> rate;
    std::optional<unsigned> talkTime;
    RecordRouteMode recordRoute = RecordRouteMode::None;
    bool notifyAfterAnswer = false;
    std::string echoNumber = "600";
    std::string busyNumber = "486";
    std::string ringNumber = "700";
    std::string delayNumber = "701";
    unsigned answerDelayMs = 2000;
    std::optional<PortRange> mediaPorts;  // absent: the system picks each media port
    // A hostile or broken switch.
    bool challengeForever = false;
    unsigned delayChallengeMs = 0;     // 0: the INVITE challenge goes out at once
    unsigned replayProvisionalMs = 0;  // 0: no provisional answer is sent again
    // The SMS server (served when --sms names it).
    std::uint16_t smsResultCode = 0x0401;  // 0: requests go unanswered
    unsigned smsIgnoredTries = 0;          // tries of each message left unanswered first
    unsigned smsDelayMs = 0;               // the result goes out this late
    // The top-up server (served when --topup names it): the status of each result (1
    // successful, 0 failed, 3 pending) and what a pending one has become when asked later.
    int topUpResultStatus = 1;
    int topUpLaterStatus = 1;
    bool topUpTrickle = false;  // every message goes out one byte at a time
    bool topUpCut = false;      // the quote is cut off in the middle and the connection closed
    // A server that never reads: it sends challenges without end once a phone connects.
    bool topUpNoRead = false;
    // What the server does with the phone's message of type topUpFailAt (0: none) instead of
    // answering it.
    std::uint16_t topUpFailAt = 0;
    TopUpFailure topUpFailure = TopUpFailure::Close;
    std::vector<ForgeStep> forgeries;
    unsigned forgeAfterMs = 1000;
    std::optional<Ipv4Endpoint> forgeMedia;    // absent: the switch's address, port 9
    std::optional<ImpairmentPlan> impairment;  // absent: a perfect network
    bool trace = false;
    bool help = false;
};

// The accounts and wire values used when the command line names none.
OperatorOptions defaultOperatorOptions();

// Parses the arguments after the program name over defaultOperatorOptions(). Options take
// their value as the next argument or after "="; "--help" sets `help` and ends parsing. On a
// bad option returns false with a one-line reason in `error`.
bool parseOperatorOptions(const std::vector<std::string>& args, OperatorOptions& out,
                          std::string& error);

// "bye", "cancel", "bye-ok", "refer-accepted", "invite-ok", "register-forbidden", "stranger".
const char* forgeKindName(ForgeKind kind);

// The text "--help" prints.
std::string operatorUsage();

}  // namespace talvo::sim
