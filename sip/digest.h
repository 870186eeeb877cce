#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Digest answers to the switch's 401 and 407 challenges (RFC 2617 with fixed client nonces).
// One set of challenge values serves REGISTER and INVITE alike.
namespace talvo {

struct DigestState {
    // Longest values kept. The realm, nonce and opaque go back to the switch in the answer,
    // so they are kept whole as far as a challenge line is read (255 characters); a cut one
    // could never be accepted.
    static constexpr std::size_t kMaxRealm = 255;
    static constexpr std::size_t kMaxNonce = 255;
    static constexpr std::size_t kMaxOpaque = 255;
    static constexpr std::size_t kMaxQop = 49;

    std::string realm;
    std::string nonce;
    std::string opaque;  // empty when the last challenge had none
    std::string qop;     // empty when the last challenge had none
    // Once set, stays set for the whole session: every later REGISTER answers the stored
    // challenge with the next nonce count.
    bool registerAuthPending = false;
    int registerAuthCode = 0;
    // Cleared by the INVITE builder that consumes it, so only the retry carries the line.
    bool inviteAuthPending = false;
    int inviteAuthCode = 0;
    unsigned long registerNc = 5000;
    unsigned long inviteNc = 6000;

    void reset() { *this = DigestState(); }
};

enum class ChallengedRequest { Register, Invite, Other };

inline constexpr std::string_view kRegisterClientNonce = "5d1e73a0";
inline constexpr std::string_view kInviteClientNonce = "9b04c6f2";

// Reads a 401 or 407 (`status`): marks the request its CSeq line names as challenged with
// that status and replaces the stored realm, nonce, opaque and qop with the message's.
ChallengedRequest readChallenge(std::string_view message, int status, DigestState& state);

// The challenge says "stale=true": the nonce of the last answer had expired, the credentials
// themselves were good.
bool challengeIsStale(std::string_view message);

// The identifiers an INVITE challenge hands to its ACK and retry.
struct InviteChallengeIds {
    std::string remoteTag;  // after "tag=" in the "To: <sip:" value; at most 73 characters
    std::string branch;     // after "branch=", cut at ";"; at most 99 characters
};
InviteChallengeIds readInviteChallengeIds(std::string_view message);

// The Authorization or Proxy-Authorization line, CR LF included, for the next REGISTER
// (`forRegister`) or INVITE; `hostText` is the switch host as request-URIs carry it and
// `target` the INVITE's target (unused for REGISTER). Empty, and nothing counted, unless a
// challenge to that request is pending with status 401 or 407; otherwise the request's
// nonce count is used and advanced. Pending flags are left to the caller.
// `requestUri`, when given, is the INVITE's own request-URI (a request within a record-routed
// dialog) and replaces "sip:" target "@" host as the digest URI.
std::string buildAuthorizationLine(DigestState& state, bool forRegister, std::string_view userName,
                                   std::string_view password, std::string_view hostText,
                                   std::string_view target, std::string_view requestUri = {});

}  // namespace talvo
