#include "sim/operator_options.h"

#include <charconv>
#include <functional>
#include <string_view>
#include <type_traits>

namespace talvo::sim {
namespace {

using Apply = std::function<bool(OperatorOptions&, const std::string& value, std::string& error)>;

struct OptionEntry {
    const char* name;
    const char* argument;  // nullptr for a flag
    const char* help;
    Apply apply;
};

// The longest texts the phone's service record keeps for them.
constexpr std::size_t kMaxUserField = 49;
constexpr std::size_t kMaxIvr = 15;
constexpr std::size_t kMaxText = 49;
constexpr std::size_t kMaxPrefix = 49;
constexpr std::size_t kMaxKey = 20;
constexpr std::size_t kMaxMediaPrefix = 51;
// "Balance: " + amount + " USD" must stay below the phone's 50-character display rule.
constexpr std::size_t kMaxBalance = 20;
// Each server-list entry takes at most 13 bytes of the phone's 519.
constexpr std::size_t kMaxServerList = 30;

bool fail(std::string& error, const std::string& text) {
    error = text;
    return false;
}

bool parseNumber(const std::string& text, unsigned long max, unsigned long& out) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out <= max;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "9c216e", "9c 21 6e" or "9c:21:6e".
bool parseHex(const std::string& text, Bytes& out) {
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != ':') digits += c;
    if (digits.size() % 2 != 0) return false;
    out.clear();
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        int high = hexDigit(digits[i]);
        int low = hexDigit(digits[i + 1]);
        if (high < 0 || low < 0) return false;
        out.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return true;
}

bool plainText(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

bool decimalAmount(std::string_view text) {
    if (text.empty() || text.size() > kMaxBalance || text.front() == '.' || text.back() == '.')
        return false;
    bool point = false;
    for (char c : text) {
        if (c == '.' && !point) {
            point = true;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

bool parseAccount(const std::string& text, AccountSpec& out, std::string& error) {
    auto first = text.find(':');
    if (first == std::string::npos) return fail(error, "--account wants USER:PIN[:BALANCE]");
    auto second = text.find(':', first + 1);
    out.user = text.substr(0, first);
    out.pin = text.substr(first + 1,
                          second == std::string::npos ? std::string::npos : second - first - 1);
    out.balance = second == std::string::npos ? "12.50" : text.substr(second + 1);
    if (out.user.empty() || out.user.size() > kMaxUserField || !plainText(out.user))
        return fail(error, "--account: the user name must be 1 to 49 printable characters");
    if (out.pin.size() > kMaxUserField || !plainText(out.pin))
        return fail(error, "--account: the PIN must be at most 49 printable characters");
    if (!decimalAmount(out.balance))
        return fail(error, "--account: the balance must be a decimal amount such as 12.50");
    return true;
}

bool parseEndpointOption(const std::string& name, const std::string& text, Ipv4Endpoint& out,
                         std::string& error) {
    auto parsed = parseEndpoint(text, 0);
    if (!parsed || parsed->port == 0)
        return fail(error, name + " wants ADDRESS:PORT with a dotted IPv4 address");
    out = *parsed;
    return true;
}

// The phone stores the server list as text up to its first zero byte, so a port whose high or
// low byte is zero would cut the list short.
bool parseServerList(const std::string& text, std::vector<Ipv4Endpoint>& out, std::string& error) {
    out.clear();
    std::size_t start = 0;
    while (start <= text.size()) {
        auto comma = text.find(',', start);
        std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        Ipv4Endpoint endpoint;
        if (!parseEndpointOption("--server-list", item, endpoint, error)) return false;
        if ((endpoint.port >> 8) == 0 || (endpoint.port & 0xff) == 0)
            return fail(error, "--server-list: port " + std::to_string(endpoint.port) +
                                   " has a zero byte, which ends the phone's stored list");
        if (endpoint.address == 0) return fail(error, "--server-list: address 0.0.0.0");
        out.push_back(endpoint);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (out.size() > kMaxServerList)
        return fail(error, "--server-list: at most 30 servers fit the phone's list");
    return true;
}

Apply number16(std::optional<std::uint16_t> OperatorOptions::*field, const char* name) {
    return [field, name](OperatorOptions& o, const std::string& v, std::string& error) {
        unsigned long n = 0;
        if (!parseNumber(v, 0xFFFF, n))
            return fail(error, std::string(name) + " wants a number from 0 to 65535");
        o.*field = static_cast<std::uint16_t>(n);
        return true;
    };
}

Apply seconds(std::optional<unsigned> OperatorOptions::*field, const char* name) {
    return [field, name](OperatorOptions& o, const std::string& v, std::string& error) {
        unsigned long n = 0;
        if (!parseNumber(v, 86400, n))
            return fail(error, std::string(name) + " wants seconds from 0 to 86400");
        o.*field = static_cast<unsigned>(n);
        return true;
    };
}

Apply flag(bool OperatorOptions::*field) {
    return [field](OperatorOptions& o, const std::string&, std::string&) {
        o.*field = true;
        return true;
    };
}

Apply endpoint(std::optional<Ipv4Endpoint> OperatorOptions::*field, const char* name) {
    return [field, name](OperatorOptions& o, const std::string& v, std::string& error) {
        Ipv4Endpoint e;
        if (!parseEndpointOption(name, v, e, error)) return false;
        o.*field = e;
        return true;
    };
}

Apply text(std::optional<std::string> OperatorOptions::*field, const char* name) {
    return [field, name](OperatorOptions& o, const std::string& v, std::string& error) {
        if (v.size() > kMaxText || !plainText(v))
            return fail(error, std::string(name) + " wants at most 49 printable characters");
        o.*field = v;
        return true;
    };
}

Apply bytes(Bytes OperatorOptions::*field, const char* name, std::size_t min, std::size_t max) {
    return [=](OperatorOptions& o, const std::string& v, std::string& error) {
        Bytes parsed;
        if (!parseHex(v, parsed) || parsed.size() < min || parsed.size() > max)
            return fail(error, std::string(name) + " wants " + std::to_string(min) + " to " +
                                   std::to_string(max) + " hexadecimal bytes");
        o.*field = parsed;
        return true;
    };
}

template <typename T>
struct Choice {
    const char* text;
    T value;
};

// An option taking one of `choices`; its error names them in the order given ("a, b or c").
template <typename T>
Apply choice(T OperatorOptions::*field, const char* name,
             std::type_identity_t<std::vector<Choice<T>>> choices) {
    std::string message = std::string(name) + " wants ";
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (i > 0) message += i + 1 == choices.size() ? " or " : ", ";
        message += choices[i].text;
    }
    return [field, choices = std::move(choices), message](OperatorOptions& o, const std::string& v,
                                                          std::string& error) {
        for (const Choice<T>& c : choices) {
            if (v == c.text) {
                o.*field = c.value;
                return true;
            }
        }
        return fail(error, message);
    };
}

bool applyAccount(OperatorOptions& o, const std::string& v, std::string& error) {
    AccountSpec account;
    if (!parseAccount(v, account, error)) return false;
    for (const AccountSpec& known : o.accounts)
        if (known.user == account.user)
            return fail(error, "--account: user " + account.user + " is given twice");
    o.accounts.push_back(account);
    return true;
}

bool applyIvr(OperatorOptions& o, const std::string& v, std::string& error) {
    if (v.empty() || v.size() > kMaxIvr || !plainText(v))
        return fail(error, "--ivr wants 1 to 15 printable characters");
    o.ivrNumber = v;
    return true;
}

// A number that ends up in request-URIs: no blanks and none of the characters that end a
// URI's user part.
bool dialableNumber(std::string_view text) {
    if (text.empty() || text.size() > kMaxIvr || !plainText(text)) return false;
    for (char c : text)
        if (c == ' ' || c == '@' || c == ':' || c == ';' || c == '<' || c == '>' || c == '"')
            return false;
    return true;
}

Apply number(std::string OperatorOptions::*field, const char* name) {
    return [field, name](OperatorOptions& o, const std::string& v, std::string& error) {
        if (!dialableNumber(v))
            return fail(error, std::string(name) +
                                   " wants 1 to 15 printable characters without blanks, "
                                   "\"@\", \":\", \";\", \"<\", \">\" or quotes");
        o.*field = v;
        return true;
    };
}

// The phone reads the rate up to the first blank.
bool applyRate(OperatorOptions& o, const std::string& v, std::string& error) {
    if (v.empty() || v.size() > kMaxText || !plainText(v) || v.find(' ') != std::string::npos)
        return fail(error, "--rate wants 1 to 49 printable characters without blanks");
    o.rate = v;
    return true;
}

bool applyAnswerDelay(OperatorOptions& o, const std::string& v, std::string& error) {
    unsigned long n = 0;
    if (!parseNumber(v, 600000, n)) return fail(error, "--answer-delay wants 0 to 600000 ms");
    o.answerDelayMs = static_cast<unsigned>(n);
    return true;
}

bool applyMediaPorts(OperatorOptions& o, const std::string& v, std::string& error) {
    auto dash = v.find('-');
    unsigned long first = 0;
    unsigned long last = 0;
    if (dash == std::string::npos || !parseNumber(v.substr(0, dash), 0xFFFF, first) ||
        !parseNumber(v.substr(dash + 1), 0xFFFF, last) || first == 0 || first > last)
        return fail(error, "--media-ports wants FIRST-LAST, ports from 1 to 65535");
    o.mediaPorts = PortRange{static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(last)};
    return true;
}

bool applyWindow(OperatorOptions& o, const std::string& v, std::string& error) {
    unsigned long n = 0;
    if (!parseNumber(v, 200, n)) return fail(error, "--directory-port-window wants 0 to 200");
    o.directoryPortWindow = static_cast<unsigned>(n);
    return true;
}

// Milliseconds of a delay option, 0 to 600000.
Apply milliseconds(unsigned OperatorOptions::*field, const char* name) {
    return [field, name](OperatorOptions& o, const std::string& v, std::string& error) {
        unsigned long n = 0;
        if (!parseNumber(v, 600000, n))
            return fail(error, std::string(name) + " wants 0 to 600000 ms");
        o.*field = static_cast<unsigned>(n);
        return true;
    };
}

constexpr ForgeKind kForgeKinds[] = {ForgeKind::Bye,      ForgeKind::Cancel,
                                     ForgeKind::ByeOk,    ForgeKind::ReferAccepted,
                                     ForgeKind::InviteOk, ForgeKind::RegisterForbidden,
                                     ForgeKind::Stranger};

// "KIND[@MS][,KIND[@MS]...]", added to the forgeries already given.
bool applyForge(OperatorOptions& o, const std::string& v, std::string& error) {
    std::vector<ForgeStep> steps;
    std::size_t start = 0;
    while (start <= v.size()) {
        const auto comma = v.find(',', start);
        const std::string item =
            v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const auto at = item.find('@');
        const std::string name = item.substr(0, at);
        ForgeStep step;
        bool known = false;
        for (ForgeKind kind : kForgeKinds)
            if (name == forgeKindName(kind)) {
                step.kind = kind;
                known = true;
            }
        unsigned long delay = 0;
        if (!known || (at != std::string::npos && !parseNumber(item.substr(at + 1), 600000, delay)))
            return fail(error,
                        "--forge wants KIND[@MS],... with KIND one of bye, cancel, bye-ok, "
                        "refer-accepted, invite-ok, register-forbidden or stranger, and MS up "
                        "to 600000");
        if (at != std::string::npos) step.afterMs = static_cast<unsigned>(delay);
        steps.push_back(step);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    o.forgeries.insert(o.forgeries.end(), steps.begin(), steps.end());
    return true;
}

// "STEP:HOW", STEP one of the phone's messages that asks for an answer.
bool applyTopUpFail(OperatorOptions& o, const std::string& v, std::string& error) {
    static const std::pair<const char*, std::uint16_t> kSteps[] = {
        {"login", 0x010A}, {"answer", 0x020F},  {"country", 0x010B},
        {"price", 0x010C}, {"request", 0x010D}, {"status", 0x010E}};
    static const std::pair<const char*, TopUpFailure> kWays[] = {{"close", TopUpFailure::Close},
                                                                 {"reset", TopUpFailure::Reset},
                                                                 {"silent", TopUpFailure::Silent}};
    const auto colon = v.find(':');
    const std::string step = v.substr(0, colon);
    const std::string how = colon == std::string::npos ? "" : v.substr(colon + 1);
    std::uint16_t type = 0;
    for (const auto& [name, code] : kSteps)
        if (step == name) type = code;
    bool known = false;
    for (const auto& [name, way] : kWays)
        if (how == name) {
            o.topUpFailure = way;
            known = true;
        }
    if (type == 0 || !known)
        return fail(error,
                    "--topup-fail wants STEP:HOW with STEP one of login, answer, country, price, "
                    "request or status, and HOW one of close, reset or silent");
    o.topUpFailAt = type;
    return true;
}

const std::vector<OptionEntry>& optionTable() {
    using O = OperatorOptions;
    static const std::vector<OptionEntry> table = {
        {"--deployment", "FILE", "deployment settings file (default: found like the phone's)",
         [](O& o, const std::string& v, std::string&) {
             o.deploymentPath = v;
             return true;
         }},
        {"--account", "USER:PIN[:BALANCE]",
         "an account (repeatable; default 1001:1234 and 1002:1234, balance 12.50)", applyAccount},
        {"--signalling-mode", "1|2", "announce signalling mode (0x8011)",
         choice(&O::signallingMode, "--signalling-mode",
                {{"1", std::uint16_t{1}}, {"2", std::uint16_t{2}}})},
        {"--wire", "off|add|xor", "wire transform announced and expected (default off)",
         choice(&O::wireMode, "--wire",
                {{"off", WireMode::Off}, {"add", WireMode::Additive}, {"xor", WireMode::Xor}})},
        {"--wire-prefix", "HEX", "wire prefix, 1 to 49 bytes (xor mode uses only its length)",
         bytes(&O::wirePrefix, "--wire-prefix", 1, kMaxPrefix)},
        {"--wire-suffix", "HEX", "wire suffix, 0 to 49 bytes (additive mode only)",
         bytes(&O::wireSuffix, "--wire-suffix", 0, kMaxPrefix)},
        {"--wire-key", "HEX", "additive wire key, 1 to 20 bytes",
         bytes(&O::wireKey, "--wire-key", 1, kMaxKey)},
        {"--challenge", "401|407", "status of the REGISTER challenge (default 401)",
         choice(&O::challengeStatus, "--challenge", {{"401", 401}, {"407", 407}})},
        {"--qop", "auth|none", "offer qop=\"auth\" in the challenge (default auth)",
         choice(&O::challengeQop, "--qop", {{"auth", true}, {"none", false}})},
        {"--opaque", nullptr, "include opaque in the challenge", flag(&O::challengeOpaque)},
        {"--billing", "orva|porta|none", "billing header of the 200 to REGISTER (default orva)",
         choice(&O::billing, "--billing",
                {{"orva", BillingHeader::Orva},
                 {"porta", BillingHeader::Porta},
                 {"none", BillingHeader::None}})},
        {"--min-expires", "N", "add \"Min-Expires: N\" to the 200 to REGISTER",
         seconds(&O::minExpires, "--min-expires")},
        {"--require-expires", "N", "answer 423 to a REGISTER asking for less than N seconds",
         seconds(&O::requireExpires, "--require-expires")},
        {"--switch", "ADDR:PORT", "switch endpoint (default: the deployment's default_switch)",
         endpoint(&O::switchEndpoint, "--switch")},
        {"--balance-server", "ADDR:PORT",
         "balance server endpoint (default: the deployment's default_balance)",
         endpoint(&O::balanceEndpoint, "--balance-server")},
        {"--no-balance", nullptr, "do not announce the balance server (0x8013); it still answers",
         [](O& o, const std::string&, std::string&) {
             o.announceBalance = false;
             return true;
         }},
        {"--switch-as-text", nullptr,
         "announce the switch as dotted text (0x8017) instead of 0x8001. The phone then learns "
         "the host but no port and keeps its previous SIP destination (none on a fresh start); "
         "pair it with --override to give it one",
         flag(&O::switchAsText)},
        {"--override", "ADDR:PORT", "announce a SIP destination override (0x8801); it is served",
         endpoint(&O::switchOverride, "--override")},
        {"--ivr", "NUMBER", "IVR number (0x8002, default 111)", applyIvr},
        {"--banner", "TEXT", "banner text (0x8004)", text(&O::banner, "--banner")},
        {"--branding", "TEXT", "branding text (0x8003)", text(&O::branding, "--branding")},
        {"--sms", "ADDR:PORT", "announce an SMS server (0x8005) and serve it there",
         endpoint(&O::smsServer, "--sms")},
        {"--sms-result", "sent|failed|silent",
         "the SMS server's answer: 0x0401 sent (default), 0x0402 failed, or none",
         choice(&O::smsResultCode, "--sms-result",
                {{"sent", 0x0401}, {"failed", 0x0402}, {"silent", 0}})},
        {"--sms-ignore-tries", "N", "leave the first N tries of each SMS unanswered",
         [](OperatorOptions& o, const std::string& v, std::string& error) {
             unsigned long n = 0;
             if (!parseNumber(v, 10, n)) return fail(error, "--sms-ignore-tries wants 0 to 10");
             o.smsIgnoredTries = static_cast<unsigned>(n);
             return true;
         }},
        {"--sms-delay", "MS", "send each SMS result MS ms late",
         milliseconds(&O::smsDelayMs, "--sms-delay")},
        {"--topup", "ADDR:PORT", "announce a top-up server (0x7001) and serve it there on TCP",
         endpoint(&O::topUpServer, "--topup")},
        {"--topup-result", "success|failed|pending",
         "the status of each top-up result: 1 successful (default), 0 failed or 3 pending",
         choice(&O::topUpResultStatus, "--topup-result",
                {{"success", 1}, {"failed", 0}, {"pending", 3}})},
        {"--topup-later", "success|failed",
         "what a pending top-up has become when a status query asks about it (default success)",
         choice(&O::topUpLaterStatus, "--topup-later", {{"success", 1}, {"failed", 0}})},
        {"--topup-trickle", nullptr, "send every top-up message one byte at a time",
         flag(&O::topUpTrickle)},
        {"--topup-cut", nullptr, "cut the top-up quote off in the middle and close the connection",
         flag(&O::topUpCut)},
        {"--topup-no-read", nullptr,
         "play a top-up server that never reads: it sends challenges (0x010F) without end once "
         "a phone connects, until the phone cuts it off",
         flag(&O::topUpNoRead)},
        {"--topup-fail", "STEP:close|reset|silent",
         "instead of answering the phone's STEP (login, answer, country, price, request or "
         "status), close the connection, reset it, or never answer",
         applyTopUpFail},
        {"--frames-per-packet", "N", "announce frames per RTP packet (0x8016)",
         number16(&O::framesPerPacket, "--frames-per-packet")},
        {"--jitter-depth", "N", "announce the jitter buffer depth (0x8023)",
         number16(&O::jitterDepth, "--jitter-depth")},
        {"--rtp-prot", nullptr, "announce RTP_Prot (0x8022)", flag(&O::rtpProt)},
        {"--rtp-rand", nullptr, "announce RTP_Rand (0x8116)", flag(&O::rtpRand)},
        {"--rtp-dup", nullptr, "announce RTP_Dup (0x8216)", flag(&O::rtpDup)},
        {"--plain-g729", nullptr, "announce the plain G729 label (0x8006)", flag(&O::plainG729)},
        {"--media-prefix", "HEX", "announce a compact media prefix, 1 to 51 bytes (0x8021)",
         bytes(&O::mediaPrefix, "--media-prefix", 1, kMaxMediaPrefix)},
        {"--incoming-calls", "0|1", "announce whether incoming calls are on (0x8012, default 1)",
         choice(&O::incomingCalls, "--incoming-calls",
                {{"0", std::uint16_t{0}}, {"1", std::uint16_t{1}}})},
        {"--server-list", "ADDR:PORT,...",
         "push further directory servers (0x8018); they are served too",
         [](O& o, const std::string& v, std::string& error) {
             return parseServerList(v, o.serverList, error);
         }},
        {"--silent-directory", nullptr, "the directory never answers", flag(&O::silentDirectory)},
        {"--directory-echo-header", nullptr,
         "answer each directory request with the request's own header as the key (default: a "
         "random header of the directory's own, in the request's header form)",
         flag(&O::echoDirectoryHeader)},
        {"--announce-switch", "ADDR:PORT",
         "announce this switch (0x8001) instead of the operator's own, which still runs: a "
         "switch or proxy of another make, with the operator's directory and balance server",
         endpoint(&O::announcedSwitch, "--announce-switch")},
        {"--silent-switch", nullptr, "the switch never answers a registration",
         flag(&O::silentSwitch)},
        {"--relay-directory", nullptr,
         "after accepting a text registration, also send a \"STUN2=\" directory answer",
         flag(&O::relayDirectory)},
        {"--directory-port-window", "N",
         "also serve the next N ports of every directory server (default 32)", applyWindow},
        {"--invite-challenge", "none|401|407",
         "challenge the first INVITE of every call (default none)",
         choice(&O::inviteChallenge, "--invite-challenge",
                {{"none", 0}, {"401", 401}, {"407", 407}})},
        {"--early-media", "none|180|183|both",
         "provisional answers of the test numbers (default none); the ring and delay numbers "
         "send 180 in any case",
         choice(&O::earlyMedia, "--early-media",
                {{"none", EarlyMedia::None},
                 {"180", EarlyMedia::Ringing},
                 {"183", EarlyMedia::Progress},
                 {"both", EarlyMedia::Both}})},
        {"--rate", "TEXT", "add \"Rate=TEXT\" to the 183 and 200 answers to INVITE", applyRate},
        {"--talk-time", "SECONDS", "add \"TalkTime=SECONDS\" to the 183 and 200 answers to INVITE",
         seconds(&O::talkTime, "--talk-time")},
        {"--record-route", "none|loose|strict",
         "add a Record-Route of the switch to forwarded INVITEs and 200s (default none)",
         choice(&O::recordRoute, "--record-route",
                {{"none", RecordRouteMode::None},
                 {"loose", RecordRouteMode::Loose},
                 {"strict", RecordRouteMode::Strict}})},
        {"--notify-after-answer", nullptr, "send the caller a NOTIFY once a call is connected",
         flag(&O::notifyAfterAnswer)},
        {"--echo-number", "NUMBER", "test number that sends every RTP datagram back (default 600)",
         number(&O::echoNumber, "--echo-number")},
        {"--busy-number", "NUMBER", "test number that answers 486 Busy Here (default 486)",
         number(&O::busyNumber, "--busy-number")},
        {"--ring-number", "NUMBER", "test number that rings and never answers (default 700)",
         number(&O::ringNumber, "--ring-number")},
        {"--delay-number", "NUMBER",
         "test number that rings, then answers after --answer-delay (default 701)",
         number(&O::delayNumber, "--delay-number")},
        {"--answer-delay", "MS", "how long the delay number rings (default 2000)",
         applyAnswerDelay},
        {"--media-ports", "FIRST-LAST",
         "loopback ports for the media of test numbers (default: any free port)", applyMediaPorts},
        {"--challenge-forever", nullptr,
         "answer every REGISTER, with credentials or without, with a challenge carrying a "
         "fresh nonce (a registrar refusing the PIN)",
         flag(&O::challengeForever)},
        {"--delay-challenge", "MS",
         "send the INVITE challenge MS ms late, even when the call was cancelled meanwhile",
         milliseconds(&O::delayChallengeMs, "--delay-challenge")},
        {"--replay-provisional", "MS",
         "MS ms after passing on the 200 to a call's INVITE, send the caller that call's last "
         "provisional answer (180 or 183) again",
         milliseconds(&O::replayProvisionalMs, "--replay-provisional")},
        {"--forge", "KIND[@MS],...",
         "once a call is answered, send the calling phone from the switch's address a "
         "datagram of another dialog (another Call-ID and tags), MS ms after the answer "
         "(default --forge-after); KIND: bye, cancel, bye-ok (200 to BYE), refer-accepted "
         "(202 to REFER), invite-ok (200 to the call's INVITE CSeq, media at --forge-media), "
         "register-forbidden (403 to REGISTER), stranger (a stranger's INVITE, its BYE 500 ms "
         "later); repeatable",
         applyForge},
        {"--forge-after", "MS", "default delay of --forge after the answer (default 1000)",
         milliseconds(&O::forgeAfterMs, "--forge-after")},
        {"--forge-media", "ADDR:PORT",
         "media address of forged sessions (default: the switch's address, port 9)",
         endpoint(&O::forgeMedia, "--forge-media")},
        {"--impair", "loss=P,jitter=MS,dup=P,reorder=P,seed=N",
         "play a bad network on every datagram the operator receives and sends (directory, "
         "SIP, balance, SMS, media): each is lost with chance P (loss), delayed by 0 to MS ms "
         "(jitter), sent twice with chance P (dup, each copy its own delay), or held back a "
         "further 50 ms so later ones overtake it (reorder). A share P is a fraction from 0 to "
         "1 or a percentage (\"20%\"); parts may be left out (default 0). The same seed (default "
         "1) gives every service the same fates in each direction, datagram by datagram",
         [](O& o, const std::string& v, std::string& error) {
             ImpairmentPlan plan;
             if (!parseImpairment(v, plan, error)) return false;
             o.impairment = plan;
             return true;
         }},
        {"--trace", nullptr, "print every datagram received and sent", flag(&O::trace)},
        {"--help", nullptr, "print this text", flag(&O::help)},
    };
    return table;
}

// `help` from column kHelpColumn, folded at word boundaries before kUsageWidth.
std::string wrapped(std::string_view help, std::size_t column) {
    constexpr std::size_t kHelpColumn = 32;
    constexpr std::size_t kUsageWidth = 100;
    std::string out;
    if (column >= kHelpColumn) {
        out += "\n";
        column = 0;
    }
    out.append(kHelpColumn - column, ' ');
    column = kHelpColumn;
    bool lineStart = true;
    while (!help.empty()) {
        auto blank = help.find(' ');
        std::string_view word = help.substr(0, blank);
        help = blank == std::string_view::npos ? std::string_view() : help.substr(blank + 1);
        if (!lineStart && column + 1 + word.size() > kUsageWidth) {
            out += "\n" + std::string(kHelpColumn, ' ');
            column = kHelpColumn;
            lineStart = true;
        }
        if (!lineStart) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineStart = false;
    }
    return out + "\n";
}

const OptionEntry* findOption(std::string_view name) {
    for (const OptionEntry& entry : optionTable())
        if (name == entry.name) return &entry;
    return nullptr;
}

}  // namespace

const char* forgeKindName(ForgeKind kind) {
    switch (kind) {
        case ForgeKind::Bye:
            return "bye";
        case ForgeKind::Cancel:
            return "cancel";
        case ForgeKind::ByeOk:
            return "bye-ok";
        case ForgeKind::ReferAccepted:
            return "refer-accepted";
        case ForgeKind::InviteOk:
            return "invite-ok";
        case ForgeKind::RegisterForbidden:
            return "register-forbidden";
        case ForgeKind::Stranger:
            return "stranger";
    }
    return "";
}

OperatorOptions defaultOperatorOptions() {
    OperatorOptions o;
    o.accounts = {{"1001", "1234", "12.50"}, {"1002", "1234", "12.50"}};
    o.wirePrefix = {0x9c, 0x21, 0x6e, 0x05, 0xd3, 0x48};
    o.wireSuffix = {0x17, 0xa2, 0x5b};
    o.wireKey = {0x2d, 0x71, 0x0c, 0x96, 0x43, 0xe8, 0x1f, 0x5a};
    return o;
}

bool parseOperatorOptions(const std::vector<std::string>& args, OperatorOptions& out,
                          std::string& error) {
    OperatorOptions o = defaultOperatorOptions();
    bool accountsGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        if (auto eq = name.find('='); eq != std::string::npos && name.rfind("--", 0) == 0) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        const OptionEntry* entry = findOption(name);
        if (!entry) return fail(error, "unknown option " + args[i] + " (see --help)");
        if (entry->argument && !value) {
            if (i + 1 >= args.size()) return fail(error, name + " wants " + entry->argument);
            value = args[++i];
        }
        if (!entry->argument && value) return fail(error, name + " takes no value");
        if (name == "--account" && !accountsGiven) {
            o.accounts.clear();
            accountsGiven = true;
        }
        if (!entry->apply(o, value.value_or(""), error)) return false;
        if (o.help) break;
    }
    out = o;
    return true;
}

std::string operatorUsage() {
    std::string text =
        "Usage: talvo-operator [OPTIONS]\n"
        "Stands in for the operator's service directory, switch and balance server on this\n"
        "machine, at the addresses of the deployment settings file. Prints \"ready\" once every\n"
        "socket is bound; stops on SIGINT or SIGTERM.\n\nOptions:\n";
    for (const OptionEntry& entry : optionTable()) {
        std::string left = std::string("  ") + entry.name;
        if (entry.argument) left += std::string(" ") + entry.argument;
        text += left + wrapped(entry.help, left.size());
    }
    return text;
}

}  // namespace talvo::sim
