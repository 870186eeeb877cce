/*
 * Turns the command line into OperatorOptions with CLI11. Each option is declared with a Reader
 * that checks its text against the limits the phone's record imposes and writes straight into one
 * OperatorOptions. parseOperatorOptions starts from the built-in defaults, declares every option
 * against that copy, parses, and hands the copy out only when nothing failed. A Reader's refusal
 * becomes a CLI11 validation error whose text reaches the caller with a pointer to --help.
 * operatorUsage declares the same options on a throwaway copy only to print them.
 */
#include "sim/operator_options.h"

#include <charconv>
#include <functional>
#include <string_view>
#include <utility>

#include "platform/command_line_help.h"

namespace talvo::sim {
namespace {

// The longest texts the phone's service record keeps for them.
constexpr std::size_t kMaxUserField = 49;
// Caps the IVR number and each dialable test number.
constexpr std::size_t kMaxIvr = 15;
// Caps --banner, --branding and --rate.
constexpr std::size_t kMaxText = 49;
// Caps both --wire-prefix and --wire-suffix.
constexpr std::size_t kMaxPrefix = 49;
// Caps --wire-key.
constexpr std::size_t kMaxKey = 20;
// Caps --media-prefix.
constexpr std::size_t kMaxMediaPrefix = 51;
// "Balance: " + amount + " USD" must stay below the phone's 50-character display rule.
constexpr std::size_t kMaxBalance = 20;
// Each server-list entry takes at most 13 bytes of the phone's 519.
constexpr std::size_t kMaxServerList = 30;

// Sets the message and returns false, so a check can end in a single return.
bool fail(std::string& error, const std::string& text) {
    error = text;
    return false;
}

// Empty text, a sign, a blank, trailing characters or a value above max all return false; "65536"
// with max 65535 fails. On false out may still have been written, so callers read it only on true.
bool parseNumber(const std::string& text, unsigned long max, unsigned long& out) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out <= max;
}

// Either case is accepted; -1 marks a character that is not a hex digit.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "9c216e", "9c 21 6e" or "9c:21:6e".
bool parseHex(const std::string& text, Bytes& out) {
    // Blanks and colons are dropped wherever they stand, so "9c2 16e" reads like "9c216e"; pairing
    // starts afresh on what is left.
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != ':') digits += c;
    // An odd count of digits is refused; an empty text gives no bytes and succeeds, leaving the
    // minimum of each bytes option to judge it.
    if (digits.size() % 2 != 0) return false;
    // out may hold part of the bytes when a later pair fails; the readers therefore parse into a
    // local.
    out.clear();
    // Each pair makes one byte, high digit first: "9c" gives 0x9c.
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        int high = hexDigit(digits[i]);
        int low = hexDigit(digits[i + 1]);
        if (high < 0 || low < 0) return false;
        out.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return true;
}

// Refuses C0 control characters and DEL; bytes from 0x80 up pass, so UTF-8 text is accepted.
bool plainText(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

// Allows at most one point, never first or last, and digits otherwise: "12.50" and "7" pass, while
// ".5", "12." and "1.2.3" fail, the last because its second point falls to the digit test.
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

// Splits on the first two colons: "1003:9999" gives PIN 9999 and balance 12.50, and "1003::5"
// gives an empty PIN and balance 5. Everything after the second colon is the balance, so
// "1003:1:2:3" is refused.
bool parseAccount(const std::string& text, AccountSpec& out, std::string& error) {
    auto first = text.find(':');
    if (first == std::string::npos) return fail(error, "--account wants USER:PIN[:BALANCE]");
    auto second = text.find(':', first + 1);
    out.user = text.substr(0, first);
    out.pin = text.substr(first + 1,
                          second == std::string::npos ? std::string::npos : second - first - 1);
    out.balance = second == std::string::npos ? "12.50" : text.substr(second + 1);
    // The user must not be empty while the PIN may be; both are capped at 49 and must be
    // printable.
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
    // Any endpoint that comes back with port 0 is refused.
    auto parsed = parseEndpoint(text, 0);
    if (!parsed || parsed->port == 0)
        return fail(error, name + " wants ADDRESS:PORT with a dotted IPv4 address");
    out = *parsed;
    return true;
}

// The phone stores the server list as text up to its first zero byte, so a port whose high or
// low byte is zero would cut the list short.
bool parseServerList(const std::string& text, std::vector<Ipv4Endpoint>& out, std::string& error) {
    // A repeated --server-list replaces the earlier list rather than adding to it.
    out.clear();
    std::size_t start = 0;
    // The loop runs once even for an empty text, whose empty item then fails as an endpoint; a
    // trailing comma fails the same way.
    while (start <= text.size()) {
        auto comma = text.find(',', start);
        std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        Ipv4Endpoint endpoint;
        if (!parseEndpointOption("--server-list", item, endpoint, error)) return false;
        // Port 200 (high byte 0) and port 256 (low byte 0) are both refused.
        if ((endpoint.port >> 8) == 0 || (endpoint.port & 0xff) == 0)
            return fail(error, "--server-list: port " + std::to_string(endpoint.port) +
                                   " has a zero byte, which ends the phone's stored list");
        if (endpoint.address == 0) return fail(error, "--server-list: address 0.0.0.0");
        out.push_back(endpoint);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // The count is checked only after every item has parsed.
    if (out.size() > kMaxServerList)
        return fail(error, "--server-list: at most 30 servers fit the phone's list");
    return true;
}

// An option whose text `read` takes in, in the order the command line gives it; `read` says
// what is wrong in `error` when it refuses the text.
using Reader = std::function<bool(const std::string& text, std::string& error)>;

// trigger_on_parse runs the callback for each occurrence as it is read, so a repeatable option
// such as --account or --forge sees every value in turn. A refusal throws ValidationError, which
// parseOperatorOptions catches as a ParseError.
void option(CLI::App& app, const char* name, const char* value, const char* help, Reader read) {
    app.add_option_function<std::string>(
           name,
           [read = std::move(read)](const std::string& text) {
               std::string error;
               if (!read(text, error)) throw CLI::ValidationError(error);
           },
           help)
        ->type_name(value)
        ->trigger_on_parse();
}

void flag(CLI::App& app, const char* name, const char* help, bool& field) {
    // disable_flag_override refuses a value on the flag, such as --trace=false.
    app.add_flag(name, field, help)->disable_flag_override();
}

// Whole numbers from 0 to `max`, the option's own words for the range in its error.
template <typename T>
Reader number(T& field, unsigned long max, std::string wants) {
    // The field is written only after the text parses within max; a refused text leaves the field
    // as it was.
    return [&field, max, wants = std::move(wants)](const std::string& v, std::string& error) {
        unsigned long n = 0;
        if (!parseNumber(v, max, n)) return fail(error, wants);
        field = static_cast<T>(n);
        return true;
    };
}

template <typename T>
Reader number(std::optional<T>& field, unsigned long max, std::string wants) {
    // The same check, for a field that stays empty until the option is given.
    return [&field, max, wants = std::move(wants)](const std::string& v, std::string& error) {
        unsigned long n = 0;
        if (!parseNumber(v, max, n)) return fail(error, wants);
        field = static_cast<T>(n);
        return true;
    };
}

// Writes the field only once the text parses as an endpoint with a nonzero port.
Reader endpoint(std::optional<Ipv4Endpoint>& field, const char* name) {
    return [&field, name](const std::string& v, std::string& error) {
        Ipv4Endpoint e;
        if (!parseEndpointOption(name, v, e, error)) return false;
        field = e;
        return true;
    };
}

// A text over 49 characters or one with control characters is refused; an empty text is accepted
// and sets the field to an empty string.
Reader text(std::optional<std::string>& field, const char* name) {
    return [&field, name](const std::string& v, std::string& error) {
        if (v.size() > kMaxText || !plainText(v))
            return fail(error, std::string(name) + " wants at most 49 printable characters");
        field = v;
        return true;
    };
}

// For --wire-prefix (1 to 49 bytes) "9c:21" gives two bytes; an empty text passes only where min
// is 0, as for --wire-suffix.
Reader bytes(Bytes& field, const char* name, std::size_t min, std::size_t max) {
    return [&field, name, min, max](const std::string& v, std::string& error) {
        Bytes parsed;
        if (!parseHex(v, parsed) || parsed.size() < min || parsed.size() > max)
            return fail(error, std::string(name) + " wants " + std::to_string(min) + " to " +
                                   std::to_string(max) + " hexadecimal bytes");
        field = parsed;
        return true;
    };
}

// One of `choices`; the error names them in the order given ("a, b or c").
template <typename T, typename V>
Reader choice(T& field, const char* name, std::vector<std::pair<const char*, V>> choices) {
    // The message is built once, at declaration: two choices give "--challenge wants 401 or 407",
    // and three give "a, b or c".
    std::string message = std::string(name) + " wants ";
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (i > 0) message += i + 1 == choices.size() ? " or " : ", ";
        message += choices[i].first;
    }
    return
        [&field, choices = std::move(choices), message](const std::string& v, std::string& error) {
            // Matching is exact and case-sensitive, so "01" is not "1"; the first equal text wins.
            for (const auto& [text, value] : choices) {
                if (v == text) {
                    field = value;
                    return true;
                }
            }
            return fail(error, message);
        };
}

// A number that ends up in request-URIs: no blanks and none of the characters that end a
// URI's user part.
bool dialableNumber(std::string_view text) {
    // Checks length 1 to 15 and printable characters, then refuses a blank, @, :, ;, <, > or a
    // double quote; "600" passes and "6 00" does not.
    if (text.empty() || text.size() > kMaxIvr || !plainText(text)) return false;
    for (char c : text)
        if (c == ' ' || c == '@' || c == ':' || c == ';' || c == '<' || c == '>' || c == '"')
            return false;
    return true;
}

Reader dialable(std::string& field, const char* name) {
    return [&field, name](const std::string& v, std::string& error) {
        if (!dialableNumber(v))
            return fail(error, std::string(name) +
                                   " wants 1 to 15 printable characters without blanks, "
                                   "\"@\", \":\", \";\", \"<\", \">\" or quotes");
        field = v;
        return true;
    };
}

Reader milliseconds(unsigned& field, const char* name) {
    // 600000 ms is ten minutes, the same cap that --answer-delay and --forge delays use.
    return number(field, 600000, std::string(name) + " wants 0 to 600000 ms");
}

Reader seconds(std::optional<unsigned>& field, const char* name) {
    // 86400 seconds is one day.
    return number(field, 86400, std::string(name) + " wants seconds from 0 to 86400");
}

Reader number16(std::optional<std::uint16_t>& field, const char* name) {
    // Takes any 16-bit value, 0 included.
    return number(field, 0xFFFF, std::string(name) + " wants a number from 0 to 65535");
}

bool applyAccount(OperatorOptions& o, const std::string& v, std::string& error) {
    // The new account is checked only against those already in o, which the first --account has
    // emptied of the built-in ones.
    AccountSpec account;
    if (!parseAccount(v, account, error)) return false;
    // A user name given twice is refused instead of shadowing the first, which keeps findAccount's
    // first-match lookup unambiguous.
    for (const AccountSpec& known : o.accounts)
        if (known.user == account.user)
            return fail(error, "--account: user " + account.user + " is given twice");
    o.accounts.push_back(account);
    return true;
}

bool applyIvr(OperatorOptions& o, const std::string& v, std::string& error) {
    // The IVR number is checked only for length and printable characters, unlike the test numbers,
    // so it may hold blanks or "@".
    if (v.empty() || v.size() > kMaxIvr || !plainText(v))
        return fail(error, "--ivr wants 1 to 15 printable characters");
    o.ivrNumber = v;
    return true;
}

// The phone reads the rate up to the first blank.
bool applyRate(OperatorOptions& o, const std::string& v, std::string& error) {
    // Refuses an empty rate as well as one over 49 characters.
    if (v.empty() || v.size() > kMaxText || !plainText(v) || v.find(' ') != std::string::npos)
        return fail(error, "--rate wants 1 to 49 printable characters without blanks");
    o.rate = v;
    return true;
}

bool applyMediaPorts(OperatorOptions& o, const std::string& v, std::string& error) {
    // "10000-10010" gives that range and "5000-5000" a single port; "0-5", "20-10", "-5" and
    // "10000" are refused.
    auto dash = v.find('-');
    unsigned long first = 0;
    unsigned long last = 0;
    if (dash == std::string::npos || !parseNumber(v.substr(0, dash), 0xFFFF, first) ||
        !parseNumber(v.substr(dash + 1), 0xFFFF, last) || first == 0 || first > last)
        return fail(error, "--media-ports wants FIRST-LAST, ports from 1 to 65535");
    // Both ends were checked against 0xFFFF, so the casts keep their values.
    o.mediaPorts = PortRange{static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(last)};
    return true;
}

// The kinds --forge can name, looked up by the text forgeKindName gives each.
constexpr ForgeKind kForgeKinds[] = {ForgeKind::Bye,      ForgeKind::Cancel,
                                     ForgeKind::ByeOk,    ForgeKind::ReferAccepted,
                                     ForgeKind::InviteOk, ForgeKind::RegisterForbidden,
                                     ForgeKind::Stranger};

// "KIND[@MS][,KIND[@MS]...]", added to the forgeries already given.
bool applyForge(OperatorOptions& o, const std::string& v, std::string& error) {
    std::vector<ForgeStep> steps;
    std::size_t start = 0;
    // As in the server list, an empty item or a trailing comma fails, here because no kind has an
    // empty name.
    while (start <= v.size()) {
        const auto comma = v.find(',', start);
        const std::string item =
            v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const auto at = item.find('@');
        // The name is everything before the first "@", or the whole item when there is none.
        const std::string name = item.substr(0, at);
        ForgeStep step;
        bool known = false;
        for (ForgeKind kind : kForgeKinds)
            if (name == forgeKindName(kind)) {
                // Every kind is compared, but their names differ, so at most one matches.
                step.kind = kind;
                known = true;
            }
        unsigned long delay = 0;
        // "bye@200" sets a 200 ms delay; "bye@" fails because its empty delay is not a number.
        if (!known || (at != std::string::npos && !parseNumber(item.substr(at + 1), 600000, delay)))
            return fail(error,
                        "--forge wants KIND[@MS],... with KIND one of bye, cancel, bye-ok, "
                        "refer-accepted, invite-ok, register-forbidden or stranger, and MS up "
                        "to 600000");
        // Without "@", afterMs is left as ForgeStep sets it.
        if (at != std::string::npos) step.afterMs = static_cast<unsigned>(delay);
        steps.push_back(step);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Steps are appended only after every item has parsed, so a bad item adds none of this
    // option's steps, while earlier --forge options keep theirs.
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
    // Without a colon how is empty and matches no way, so "login" alone is refused.
    const std::string how = colon == std::string::npos ? "" : v.substr(colon + 1);
    // A type of 0 stands for a step name not found in kSteps.
    std::uint16_t type = 0;
    for (const auto& [name, code] : kSteps)
        if (step == name) type = code;
    bool known = false;
    for (const auto& [name, way] : kWays)
        if (how == name) {
            o.topUpFailure = way;
            known = true;
        }
    // "price:silent" sets Silent and the type kSteps lists for price.
    if (type == 0 || !known)
        return fail(error,
                    "--topup-fail wants STEP:HOW with STEP one of login, answer, country, price, "
                    "request or status, and HOW one of close, reset or silent");
    o.topUpFailAt = type;
    return true;
}

// Every option, in the order --help lists them, filling `o` as the command line is read.
void declareOptions(CLI::App& app, OperatorOptions& o) {
    using Bind = std::function<bool(OperatorOptions&, const std::string&, std::string&)>;
    // on adapts a function of the options into a Reader bound to o; o must outlive the parse,
    // since every Reader writes through a reference to it.
    auto on = [&o](Bind apply) -> Reader {
        return [&o, apply = std::move(apply)](const std::string& v, std::string& error) {
            return apply(o, v, error);
        };
    };
    option(app, "--deployment", "FILE",
           "deployment settings file (default: found like the phone's)",
           [&o](const std::string& v, std::string&) {
               o.deploymentPath = v;
               return true;
           });
    // The accounts given replace the built-in ones.
    option(app, "--account", "USER:PIN[:BALANCE]",
           "an account (repeatable; default 1001:1234 and 1002:1234, balance 12.50)",
           [&o, given = false](const std::string& v, std::string& error) mutable {
               // given lives in the lambda, so only the first --account clears the built-in
               // accounts and later ones add to the new list: "--account 7:1 --account 8:2" leaves
               // exactly 7 and 8.
               if (!given) o.accounts.clear();
               given = true;
               return applyAccount(o, v, error);
           });
    // Only the exact texts "1" and "2" are accepted.
    option(app, "--signalling-mode", "1|2", "announce signalling mode (0x8011)",
           choice(o.signallingMode, "--signalling-mode",
                  std::vector<std::pair<const char*, std::uint16_t>>{{"1", 1}, {"2", 2}}));
    option(
        app, "--wire", "off|add|xor", "wire transform announced and expected (default off)",
        choice(o.wireMode, "--wire",
               std::vector<std::pair<const char*, WireMode>>{
                   {"off", WireMode::Off}, {"add", WireMode::Additive}, {"xor", WireMode::Xor}}));
    option(app, "--wire-prefix", "HEX",
           "wire prefix, 1 to 49 bytes (xor mode uses only its length)",
           bytes(o.wirePrefix, "--wire-prefix", 1, kMaxPrefix));
    // The suffix may be empty, given as an empty text or as separators alone.
    option(app, "--wire-suffix", "HEX", "wire suffix, 0 to 49 bytes (additive mode only)",
           bytes(o.wireSuffix, "--wire-suffix", 0, kMaxPrefix));
    option(app, "--wire-key", "HEX", "additive wire key, 1 to 20 bytes",
           bytes(o.wireKey, "--wire-key", 1, kMaxKey));
    option(app, "--challenge", "401|407", "status of the REGISTER challenge (default 401)",
           choice(o.challengeStatus, "--challenge",
                  std::vector<std::pair<const char*, int>>{{"401", 401}, {"407", 407}}));
    option(app, "--qop", "auth|none", "offer qop=\"auth\" in the challenge (default auth)",
           choice(o.challengeQop, "--qop",
                  std::vector<std::pair<const char*, bool>>{{"auth", true}, {"none", false}}));
    flag(app, "--opaque", "include opaque in the challenge", o.challengeOpaque);
    option(
        app, "--billing", "orva|porta|none", "billing header of the 200 to REGISTER (default orva)",
        choice(o.billing, "--billing",
               std::vector<std::pair<const char*, BillingHeader>>{{"orva", BillingHeader::Orva},
                                                                  {"porta", BillingHeader::Porta},
                                                                  {"none", BillingHeader::None}}));
    option(app, "--min-expires", "N", "add \"Min-Expires: N\" to the 200 to REGISTER",
           seconds(o.minExpires, "--min-expires"));
    option(app, "--require-expires", "N", "answer 423 to a REGISTER asking for less than N seconds",
           seconds(o.requireExpires, "--require-expires"));
    option(app, "--switch", "ADDR:PORT",
           "switch endpoint (default: the deployment's default_switch)",
           endpoint(o.switchEndpoint, "--switch"));
    option(app, "--balance-server", "ADDR:PORT",
           "balance server endpoint (default: the deployment's default_balance)",
           endpoint(o.balanceEndpoint, "--balance-server"));
    // A callback rather than a bound flag, since this option clears announceBalance instead of
    // setting it.
    app.add_flag_callback(
           "--no-balance", [&o] { o.announceBalance = false; },
           "do not announce the balance server (0x8013); it still answers")
        ->disable_flag_override();
    flag(app, "--switch-as-text",
         "announce the switch as dotted text (0x8017) instead of 0x8001. The phone then learns "
         "the host but no port and keeps its previous SIP destination (none on a fresh start); "
         "pair it with --override to give it one",
         o.switchAsText);
    option(app, "--override", "ADDR:PORT",
           "announce a SIP destination override (0x8801); it is served",
           endpoint(o.switchOverride, "--override"));
    option(app, "--ivr", "NUMBER", "IVR number (0x8002, default 111)", on(applyIvr));
    option(app, "--banner", "TEXT", "banner text (0x8004)", text(o.banner, "--banner"));
    option(app, "--branding", "TEXT", "branding text (0x8003)", text(o.branding, "--branding"));
    option(app, "--sms", "ADDR:PORT", "announce an SMS server (0x8005) and serve it there",
           endpoint(o.smsServer, "--sms"));
    // silent maps to code 0, the choice for which the help text promises no answer.
    option(app, "--sms-result", "sent|failed|silent",
           "the SMS server's answer: 0x0401 sent (default), 0x0402 failed, or none",
           choice(o.smsResultCode, "--sms-result",
                  std::vector<std::pair<const char*, std::uint16_t>>{
                      {"sent", 0x0401}, {"failed", 0x0402}, {"silent", 0}}));
    option(app, "--sms-ignore-tries", "N", "leave the first N tries of each SMS unanswered",
           number(o.smsIgnoredTries, 10, "--sms-ignore-tries wants 0 to 10"));
    option(app, "--sms-delay", "MS", "send each SMS result MS ms late",
           milliseconds(o.smsDelayMs, "--sms-delay"));
    option(app, "--topup", "ADDR:PORT",
           "announce a top-up server (0x7001) and serve it there on TCP",
           endpoint(o.topUpServer, "--topup"));
    option(app, "--topup-result", "success|failed|pending",
           "the status of each top-up result: 1 successful (default), 0 failed or 3 pending",
           choice(o.topUpResultStatus, "--topup-result",
                  std::vector<std::pair<const char*, int>>{
                      {"success", 1}, {"failed", 0}, {"pending", 3}}));
    option(app, "--topup-later", "success|failed",
           "what a pending top-up has become when a status query asks about it (default "
           "success)",
           choice(o.topUpLaterStatus, "--topup-later",
                  std::vector<std::pair<const char*, int>>{{"success", 1}, {"failed", 0}}));
    flag(app, "--topup-trickle", "send every top-up message one byte at a time", o.topUpTrickle);
    flag(app, "--topup-cut", "cut the top-up quote off in the middle and close the connection",
         o.topUpCut);
    flag(app, "--topup-no-read",
         "play a top-up server that never reads: it sends challenges (0x010F) without end once "
         "a phone connects, until the phone cuts it off",
         o.topUpNoRead);
    option(app, "--topup-fail", "STEP:close|reset|silent",
           "instead of answering the phone's STEP (login, answer, country, price, request or "
           "status), close the connection, reset it, or never answer",
           on(applyTopUpFail));
    option(app, "--frames-per-packet", "N", "announce frames per RTP packet (0x8016)",
           number16(o.framesPerPacket, "--frames-per-packet"));
    option(app, "--jitter-depth", "N", "announce the jitter buffer depth (0x8023)",
           number16(o.jitterDepth, "--jitter-depth"));
    flag(app, "--rtp-prot", "announce RTP_Prot (0x8022)", o.rtpProt);
    flag(app, "--rtp-rand", "announce RTP_Rand (0x8116)", o.rtpRand);
    flag(app, "--rtp-dup", "announce RTP_Dup (0x8216)", o.rtpDup);
    flag(app, "--plain-g729", "announce the plain G729 label (0x8006)", o.plainG729);
    option(app, "--media-prefix", "HEX", "announce a compact media prefix, 1 to 51 bytes (0x8021)",
           bytes(o.mediaPrefix, "--media-prefix", 1, kMaxMediaPrefix));
    option(app, "--incoming-calls", "0|1",
           "announce whether incoming calls are on (0x8012, default 1)",
           choice(o.incomingCalls, "--incoming-calls",
                  std::vector<std::pair<const char*, std::uint16_t>>{{"0", 0}, {"1", 1}}));
    option(app, "--server-list", "ADDR:PORT,...",
           "push further directory servers (0x8018); they are served too",
           [&o](const std::string& v, std::string& error) {
               return parseServerList(v, o.serverList, error);
           });
    flag(app, "--silent-directory", "the directory never answers", o.silentDirectory);
    flag(app, "--directory-echo-header",
         "answer each directory request with the request's own header as the key (default: a "
         "random header of the directory's own, in the request's header form)",
         o.echoDirectoryHeader);
    option(app, "--announce-switch", "ADDR:PORT",
           "announce this switch (0x8001) instead of the operator's own, which still runs: a "
           "switch or proxy of another make, with the operator's directory and balance server",
           endpoint(o.announcedSwitch, "--announce-switch"));
    flag(app, "--silent-switch", "the switch never answers a registration", o.silentSwitch);
    flag(app, "--relay-directory",
         "after accepting a text registration, also send a \"STUN2=\" directory answer",
         o.relayDirectory);
    option(app, "--directory-port-window", "N",
           "also serve the next N ports of every directory server (default 32)",
           number(o.directoryPortWindow, 200, "--directory-port-window wants 0 to 200"));
    // none maps to status 0, the choice for no INVITE challenge.
    option(
        app, "--invite-challenge", "none|401|407",
        "challenge the first INVITE of every call (default none)",
        choice(o.inviteChallenge, "--invite-challenge",
               std::vector<std::pair<const char*, int>>{{"none", 0}, {"401", 401}, {"407", 407}}));
    option(app, "--early-media", "none|180|183|both",
           "provisional answers of the test numbers (default none); the ring and delay numbers "
           "send 180 in any case",
           choice(o.earlyMedia, "--early-media",
                  std::vector<std::pair<const char*, EarlyMedia>>{{"none", EarlyMedia::None},
                                                                  {"180", EarlyMedia::Ringing},
                                                                  {"183", EarlyMedia::Progress},
                                                                  {"both", EarlyMedia::Both}}));
    option(app, "--rate", "TEXT", "add \"Rate=TEXT\" to the 183 and 200 answers to INVITE",
           on(applyRate));
    option(app, "--talk-time", "SECONDS",
           "add \"TalkTime=SECONDS\" to the 183 and 200 answers to INVITE",
           seconds(o.talkTime, "--talk-time"));
    option(app, "--record-route", "none|loose|strict",
           "add a Record-Route of the switch to forwarded INVITEs and 200s (default none)",
           choice(o.recordRoute, "--record-route",
                  std::vector<std::pair<const char*, RecordRouteMode>>{
                      {"none", RecordRouteMode::None},
                      {"loose", RecordRouteMode::Loose},
                      {"strict", RecordRouteMode::Strict}}));
    flag(app, "--notify-after-answer", "send the caller a NOTIFY once a call is connected",
         o.notifyAfterAnswer);
    option(app, "--echo-number", "NUMBER",
           "test number that sends every RTP datagram back (default 600)",
           dialable(o.echoNumber, "--echo-number"));
    option(app, "--busy-number", "NUMBER", "test number that answers 486 Busy Here (default 486)",
           dialable(o.busyNumber, "--busy-number"));
    option(app, "--ring-number", "NUMBER", "test number that rings and never answers (default 700)",
           dialable(o.ringNumber, "--ring-number"));
    option(app, "--delay-number", "NUMBER",
           "test number that rings, then answers after --answer-delay (default 701)",
           dialable(o.delayNumber, "--delay-number"));
    option(app, "--answer-delay", "MS", "how long the delay number rings (default 2000)",
           number(o.answerDelayMs, 600000, "--answer-delay wants 0 to 600000 ms"));
    option(app, "--media-ports", "FIRST-LAST",
           "loopback ports for the media of test numbers (default: any free port)",
           on(applyMediaPorts));
    flag(app, "--challenge-forever",
         "answer every REGISTER, with credentials or without, with a challenge carrying a fresh "
         "nonce (a registrar refusing the PIN)",
         o.challengeForever);
    option(app, "--delay-challenge", "MS",
           "send the INVITE challenge MS ms late, even when the call was cancelled meanwhile",
           milliseconds(o.delayChallengeMs, "--delay-challenge"));
    option(app, "--replay-provisional", "MS",
           "MS ms after passing on the 200 to a call's INVITE, send the caller that call's last "
           "provisional answer (180 or 183) again",
           milliseconds(o.replayProvisionalMs, "--replay-provisional"));
    option(app, "--forge", "KIND[@MS],...",
           "once a call is answered, send the calling phone from the switch's address a "
           "datagram of another dialog (another Call-ID and tags), MS ms after the answer "
           "(default --forge-after); KIND: bye, cancel, bye-ok (200 to BYE), refer-accepted "
           "(202 to REFER), invite-ok (200 to the call's INVITE CSeq, media at --forge-media), "
           "register-forbidden (403 to REGISTER), stranger (a stranger's INVITE, its BYE 500 ms "
           "later); repeatable",
           on(applyForge));
    option(app, "--forge-after", "MS", "default delay of --forge after the answer (default 1000)",
           milliseconds(o.forgeAfterMs, "--forge-after"));
    option(app, "--forge-media", "ADDR:PORT",
           "media address of forged sessions (default: the switch's address, port 9)",
           endpoint(o.forgeMedia, "--forge-media"));
    option(app, "--impair", "loss=P,jitter=MS,dup=P,reorder=P,seed=N",
           "play a bad network on every datagram the operator receives and sends (directory, "
           "SIP, balance, SMS, media): each is lost with chance P (loss), delayed by 0 to MS ms "
           "(jitter), sent twice with chance P (dup, each copy its own delay), or held back a "
           "further 50 ms so later ones overtake it (reorder). A share P is a fraction from 0 to "
           "1 or a percentage (\"20%\"); parts may be left out (default 0). The same seed "
           "(default 1) gives every service the same fates in each direction, datagram by "
           "datagram",
           [&o](const std::string& v, std::string& error) {
               // The plan is parsed into a local and stored only when the whole text is good.
               ImpairmentPlan plan;
               if (!parseImpairment(v, plan, error)) return false;
               o.impairment = plan;
               return true;
           });
    flag(app, "--trace", "print every datagram received and sent", o.trace);
}

// Shared by parsing and operatorUsage, so both carry the same usage line and description.
void describe(CLI::App& app) {
    useCommandLineHelp(app, "Usage: talvo-operator [OPTIONS]");
    app.description(
        "Stands in for the operator's service directory, switch and balance server on this\n"
        "machine, at the addresses of the deployment settings file. Prints \"ready\" once every\n"
        "socket is bound; stops on SIGINT or SIGTERM.");
}

}  // namespace

// Also the spelling --forge accepts, since applyForge compares names against it; the final empty
// string is reached only by a value outside the enum.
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

// The starting point of every parse; the first --account replaces these accounts rather than
// extending them.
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
    // o is local and copied to out only after the parse, so a failed parse leaves out untouched.
    OperatorOptions o = defaultOperatorOptions();
    CLI::App app;
    describe(app);
    declareOptions(app, o);
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        // The Readers run during this call, in command-line order, and their refusals leave it as
        // exceptions caught below.
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // --help still returns true, with help set, leaving main to print the usage and stop.
        o.help = true;
    } catch (const CLI::ParseError& e) {
        // Every Reader refusal arrives here as a ParseError, its message followed by a pointer to
        // --help.
        return fail(error, std::string(e.what()) + " (see --help)");
    }
    out = o;
    return true;
}

std::string operatorUsage() {
    // A throwaway options object: the options are declared here only for the help text they
    // produce.
    OperatorOptions o;
    CLI::App app;
    describe(app);
    declareOptions(app, o);
    return app.help();
}

}  // namespace talvo::sim
