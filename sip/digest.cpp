/*
 * Answers digest challenges to REGISTER and INVITE. readChallenge stores the realm, nonce, opaque
 * and qop of a 401 or 407 in DigestState and marks which request was challenged;
 * buildAuthorizationLine later turns that state, the credentials and the digest URI into the
 * header line. The response hash is MD5 over HA1 and the nonce, then the nonce count, client nonce
 * and qop when qop is set, then HA2. Each request kind keeps its own pending flag, status and
 * nonce count in the shared state, so a challenge must be read before its line is built.
 */
#include "sip/digest.h"

#include "platform/md5.h"
#include "platform/text_search.h"
#include "sip/message_fields.h"

namespace talvo {
namespace {

// Limit handed to copyHeaderValue for the line a single challenge parameter is read from; the
// DigestState field limits then cut the value further.
constexpr std::size_t kParameterLimit = 256;
// Limits for the To value, the tag inside it and the branch; the header's bounds of 73 and 99
// characters follow from the last two.
constexpr std::size_t kToValueLimit = 150;
constexpr std::size_t kRemoteTagLimit = 74;
constexpr std::size_t kBranchLimit = 100;

// The value after `name` anywhere in the message: a leading quote is skipped and the value
// ends at the next quote, comma or line end. Cut to the field it is stored in.
std::string readParameter(std::string_view message, std::string_view name, std::size_t field) {
    std::string line;
    copyHeaderValue(message, name, line, kParameterLimit);
    std::string_view value = line;
    // Example: a value "abc",nonce=... loses its opening quote and is cut at the closing one,
    // leaving abc; an unquoted qop=auth,auth-int is cut at the comma to auth.
    if (!value.empty() && value.front() == '"') value.remove_prefix(1);
    value = cutAt(value, "\",");
    return std::string(value.substr(0, field));
}

// Only these two statuses choose a header name; any other stored code makes buildAuthorizationLine
// return an empty line.
bool challengeCodeUsable(int code) {
    return code == 401 || code == 407;
}

// Example with qop auth: the hashed text is HA1:nonce:00005000:cnonce:auth:HA2; with an empty qop
// it is just HA1:nonce:HA2.
std::string digestResponse(const DigestState& state, std::string_view ha1, std::string_view nc,
                           std::string_view clientNonce, std::string_view ha2) {
    std::string input(ha1);
    input.append(":").append(state.nonce).append(":");
    if (!state.qop.empty()) {
        input.append(nc).append(":").append(clientNonce).append(":").append(state.qop);
        input.append(":");
    }
    input.append(ha2);
    return md5Hex(input);
}

void appendQuoted(std::string& out, std::string_view label, std::string_view value) {
    out.append(label).append("\"").append(value).append("\"");
}

}  // namespace

// The CSeq line is tested for REGISTER before INVITE, in any letter case; any other method leaves
// both pending flags and codes untouched but still replaces the four challenge values below.
ChallengedRequest readChallenge(std::string_view message, int status, DigestState& state) {
    ChallengedRequest challenged = ChallengedRequest::Other;
    std::string cseq = copyCSeqLine(message);
    if (containsNoCase(cseq, "REGISTER") != kNotFound) {
        state.registerAuthPending = true;
        state.registerAuthCode = status;
        challenged = ChallengedRequest::Register;
    } else if (containsNoCase(cseq, "INVITE") != kNotFound) {
        state.inviteAuthPending = true;
        state.inviteAuthCode = status;
        challenged = ChallengedRequest::Invite;
    }
    state.realm = readParameter(message, "realm=", DigestState::kMaxRealm);
    state.opaque = readParameter(message, "opaque=", DigestState::kMaxOpaque);
    state.nonce = readParameter(message, "nonce=", DigestState::kMaxNonce);
    state.qop = readParameter(message, "qop=", DigestState::kMaxQop);
    return challenged;
}

// Example: stale=TRUE, gives TRUE, which passes; stale=false or stale=trueish fail because the
// word must be exactly four letters.
bool challengeIsStale(std::string_view message) {
    std::string value = readParameter(message, "stale=", 8);
    std::string_view word = cutAt(value, " ;\r\n");
    return word.size() == 4 && startsWithNoCase(word, "true");
}

// The tag is looked for only inside the To value, so a From tag is never taken; the branch is the
// first one in the message.
InviteChallengeIds readInviteChallengeIds(std::string_view message) {
    InviteChallengeIds ids;
    std::string toValue;
    copyHeaderValue(message, "To: <sip:", toValue, kToValueLimit);
    copyHeaderValue(toValue, "tag=", ids.remoteTag, kRemoteTagLimit);
    ids.branch = branchOf(message, kBranchLimit);
    return ids;
}

std::string buildAuthorizationLine(DigestState& state, bool forRegister, std::string_view userName,
                                   std::string_view password, std::string_view hostText,
                                   std::string_view target, std::string_view requestUri) {
    // Both reads pick the REGISTER or INVITE copy of the state; without a pending challenge of
    // status 401 or 407 the counter below is not touched.
    bool pending = forRegister ? state.registerAuthPending : state.inviteAuthPending;
    int code = forRegister ? state.registerAuthCode : state.inviteAuthCode;
    if (!pending || !challengeCodeUsable(code)) return std::string();

    // The count is written after four zeros: the first REGISTER answer sends 00005000 and the
    // first INVITE answer 00006000, and each later one advances by one.
    unsigned long& counter = forRegister ? state.registerNc : state.inviteNc;
    std::string nc = "0000" + std::to_string(counter);
    ++counter;

    // REGISTER digests sip: plus the switch host; INVITE digests sip:target@host, or the caller's
    // requestUri when one is given, so the digest URI can equal the request line sent.
    std::string uri = "sip:";
    if (!forRegister) uri.append(target).append("@");
    uri.append(hostText);
    if (!forRegister && !requestUri.empty()) uri = std::string(requestUri);
    std::string_view clientNonce = forRegister ? kRegisterClientNonce : kInviteClientNonce;
    std::string ha1 =
        md5Hex(std::string(userName) + ":" + state.realm + ":" + std::string(password));
    std::string ha2 = md5Hex((forRegister ? "REGISTER:" : "INVITE:") + uri);
    std::string response = digestResponse(state, ha1, nc, clientNonce, ha2);

    // A 407 is answered with Proxy-Authorization, a 401 with Authorization.
    std::string line =
        code == 407 ? "Proxy-Authorization: Digest username=" : "Authorization: Digest username=";
    appendQuoted(line, "", userName);
    appendQuoted(line, ", realm=", state.realm);
    appendQuoted(line, ", nonce=", state.nonce);
    // nc, cnonce and qop appear only when the challenge offered qop, matching exactly what
    // digestResponse hashed.
    if (!state.qop.empty()) {
        line.append(", nc=").append(nc);
        appendQuoted(line, ", cnonce=", clientNonce);
        line.append(", qop=").append(state.qop);
    }
    appendQuoted(line, ", uri=", uri);
    if (!state.opaque.empty()) appendQuoted(line, ", opaque=", state.opaque);
    // REGISTER lines also name the algorithm, written without spaces around the commas.
    appendQuoted(line, forRegister ? ",algorithm=MD5,response=" : ", response=", response);
    line.append("\r\n");
    return line;
}

}  // namespace talvo
