/*
 * Reads the per-installation settings file into a Deployment and finds where that file is.
 * loadDeployment first gathers every "key = value" line into a map. It then pulls each required
 * key through small lambdas that parse an endpoint or a hex byte string, and the first failure
 * writes its reason into `error`. `out` is assigned only after every key has parsed, so a failed
 * load leaves the caller's Deployment as it was. findDeploymentFile tries its candidate paths in
 * priority order and accepts the first one the process can read.
 */
#include "engine/deployment.h"

#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "platform/executable_dir.h"

namespace talvo {
namespace {

// Strips only spaces, tabs and CRs, so a CR LF line end is removed too; a line of nothing but
// these gives "".
std::string trim(const std::string& text) {
    auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return "";
    auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// Spaces and colons between the digits are dropped, so "0a:1B 2c" gives {0x0A, 0x1B, 0x2C}; an odd
// digit count fails. On failure `out` keeps the bytes parsed so far.
bool parseHex(const std::string& text, std::vector<std::uint8_t>& out) {
    out.clear();
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != ':') digits += c;
    if (digits.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        unsigned value = 0;
        std::istringstream in(digits.substr(i, 2));
        if (!(in >> std::hex >> value)) return false;
        out.push_back(static_cast<std::uint8_t>(value));
    }
    return true;
}

bool fileExists(const std::string& path) {
    // Asks for read permission, not mere presence; an empty path never matches.
    return !path.empty() && ::access(path.c_str(), R_OK) == 0;
}

}  // namespace

bool loadDeployment(const std::string& path, Deployment& out, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read deployment settings " + path;
        return false;
    }
    std::map<std::string, std::string> values;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        // Everything from the first '#' on is cut before trimming, so no value can contain '#'.
        line = trim(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        auto eq = line.find('=');
        if (eq == std::string::npos) {
            error = path + ":" + std::to_string(lineNumber) + ": expected key = value";
            return false;
        }
        // A repeated key keeps its last value; keys outside the list are stored and never looked
        // at.
        values[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
    // The returned pointer points into `values` and stays valid for the rest of this call.
    auto need = [&](const std::string& key) -> const std::string* {
        auto it = values.find(key);
        if (it == values.end()) {
            error = path + ": missing " + key;
            return nullptr;
        }
        return &it->second;
    };
    auto endpoint = [&](const std::string& key, std::uint16_t port, Ipv4Endpoint& to) {
        const std::string* text = need(key);
        if (!text) return false;
        auto parsed = parseEndpoint(*text, port);
        if (!parsed) error = path + ": " + key + " is not an IPv4 address[:port]";
        if (parsed) to = *parsed;
        return parsed.has_value();
    };
    auto bytes = [&](const std::string& key, std::size_t size, std::vector<std::uint8_t>& to) {
        const std::string* text = need(key);
        if (!text) return false;
        // The length is checked after parsing, so well-formed hex of the wrong size ("0a0b" for a
        // 5-byte key) fails with the same message.
        if (!parseHex(*text, to) || to.size() != size) {
            error = path + ": " + key + " must be " + std::to_string(size) + " hexadecimal bytes";
            return false;
        }
        return true;
    };
    Deployment d;
    // Keys are numbered from 1 but indexed from 0: directory.3 defaults to kDirectoryPorts[2],
    // port 100.
    for (std::size_t i = 0; i < Deployment::kDirectoryServers; ++i) {
        if (!endpoint("directory." + std::to_string(i + 1), Deployment::kDirectoryPorts[i],
                      d.directoryServers[i]))
            return false;
    }
    // Short-circuiting stops at the first bad key, so `error` names that key alone.
    if (!endpoint("default_switch", 75, d.defaultSwitch) ||
        !endpoint("default_balance", 316, d.defaultBalance) ||
        !bytes("first_run_prefix", 5, d.firstRunPrefix) ||
        !bytes("first_run_key", 10, d.firstRunKey) || !bytes("builtin_key", 7, d.builtinKey))
        return false;
    out = d;
    return true;
}

std::string findDeploymentFile(const std::string& explicitPath) {
    if (!explicitPath.empty()) return explicitPath;
    // An empty $TALVO_DEPLOYMENT counts as unset. An explicit path is returned without checking
    // that it exists.
    if (const char* env = std::getenv("TALVO_DEPLOYMENT"); env && *env) return env;
    std::string dir = executableDirectory();
    for (const std::string& candidate :
         {dir + "talvo-deployment.conf", std::string("/etc/talvo-phone/talvo-deployment.conf"),
          dir + "../share/talvo-phone/talvo-deployment.conf"}) {
        if (fileExists(candidate)) return candidate;
    }
    // The empty string tells the caller that no candidate was readable.
    return "";
}

}  // namespace talvo
