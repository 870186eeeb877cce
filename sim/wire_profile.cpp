/*
 * Builds the list of wire profiles a simulated phone might be using and applies one of them to a
 * datagram in either direction. candidateWireProfiles orders the list: the announced profile when
 * the wire mode is on, then the first-run cache profile, then two HTTP-prefixed variants only when
 * the mode is off and signalling mode is set, and plain last. announcedProfile picks the flagged
 * entry. unwrapWith and wrapWith pass a profile's bytes to operatorUnwrap and operatorWrap through
 * settings(), a non-owning view, so the profile must stay alive and unchanged for the length of
 * the call.
 */
#include "sim/wire_profile.h"

#include <algorithm>
#include <string_view>

#include "sim/operator_wire.h"

namespace talvo::sim {
namespace {

// What the phone takes as its prefix when the directory announces a signalling mode before
// (or without) a prefix of its own.
constexpr std::string_view kHttpPrefix = "GET / HTTP/1.1\r\n";

// Leaves xorMode false and the suffix empty, so the profile is additive; an empty prefix here
// would make it count as plain.
WireProfile additive(std::string name, Bytes prefix, Bytes key) {
    WireProfile profile;
    profile.name = std::move(name);
    profile.prefix = std::move(prefix);
    profile.key = std::move(key);
    return profile;
}

}  // namespace

std::string traceForm(const WireProfile& wire) {
    return wire.plain() ? "plain" : "wire " + wire.name;
}

// Each pointer refers to this profile's own vectors, so resizing, moving or destroying them
// invalidates the returned settings.
WireSettings WireProfile::settings() const {
    WireSettings s{};
    s.prefix = prefix.data();
    s.prefixLength = prefix.size();
    s.suffix = suffix.data();
    s.suffixLength = suffix.size();
    s.key = key.data();
    s.keyLength = key.size();
    s.xorMode = xorMode;
    return s;
}

std::vector<WireProfile> candidateWireProfiles(const OperatorConfig& config) {
    const OperatorOptions& o = config.options;
    const Deployment& d = config.deployment;
    std::vector<WireProfile> profiles;
    if (o.wireMode != WireMode::Off) {
        WireProfile announced;
        announced.name = o.wireMode == WireMode::Xor ? "announced xor" : "announced";
        announced.prefix = o.wirePrefix;
        announced.xorMode = o.wireMode == WireMode::Xor;
        announced.announced = true;
        // In xor mode only the prefix is copied from the options; the suffix and key stay empty.
        if (!announced.xorMode) {
            announced.suffix = o.wireSuffix;
            announced.key = o.wireKey;
        }
        profiles.push_back(announced);
    }
    // A phone that fell back to its first-run cache.
    profiles.push_back(additive("first-run", d.firstRunPrefix, d.firstRunKey));
    // With wireMode Off and signallingMode set, the list is first-run, http+builtin-key,
    // http+first-run-key, plain; with Xor on, it is announced xor, first-run, plain.
    if (o.wireMode == WireMode::Off && o.signallingMode) {
        Bytes http(kHttpPrefix.begin(), kHttpPrefix.end());
        // The key is whichever the phone held: its built-in one, or the first-run one once it
        // had loaded its cache.
        profiles.push_back(additive("http+builtin-key", http, d.builtinKey));
        profiles.push_back(additive("http+first-run-key", http, d.firstRunKey));
    }
    WireProfile plain;
    plain.name = "plain";
    profiles.push_back(plain);
    return profiles;
}

const WireProfile* announcedProfile(const std::vector<WireProfile>& profiles) {
    for (const WireProfile& profile : profiles)
        if (profile.announced) return &profile;
    return nullptr;
}

bool unwrapWith(const WireProfile& profile, const std::uint8_t* data, std::size_t n, Bytes& out) {
    out.clear();
    // A plain profile copies the bytes through unchanged and always succeeds.
    if (profile.plain()) {
        out.assign(data, data + n);
        return true;
    }
    const std::size_t p = profile.prefix.size();
    // A datagram no longer than the prefix carries no payload, so n equal to the prefix size is
    // refused as well; xor-mode profiles pass on length alone, without the prefix comparison.
    if (n <= p) return false;
    if (!profile.xorMode && !std::equal(profile.prefix.begin(), profile.prefix.end(), data))
        return false;
    operatorUnwrap(profile.settings(), data, n, out);
    return true;
}

bool wrapWith(const WireProfile& profile, const std::uint8_t* text, std::size_t n, Bytes& out) {
    return operatorWrap(profile.settings(), text, n, out);
}

}  // namespace talvo::sim
