/*
 * Runs the system's Kamailio as a child process for a test. start() records the port, writeFiles()
 * fills the template configuration from the source tree and writes a text subscriber database into
 * the fixture's temporary directory, and then the program is launched on that configuration.
 * answers() polls it with SIP OPTIONS until a reply comes from the proxy's address. The order
 * matters: port_ must be set before writeFiles substitutes it, and the files must exist before the
 * process starts. unavailable() lets a test skip when the program or its modules are absent.
 */
#include "tests/support/kamailio_proxy.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/udp_socket.h"

namespace talvo::test {
namespace {

constexpr const char* kProgram = "/usr/sbin/kamailio";

// The folder of Kamailio's modules (its multiarch place differs between architectures).
std::optional<std::string> modulesFolder() {
    // Each root is searched one level down first, then directly, and the first folder holding
    // tm.so wins. A missing root only sets `error` and yields an empty iteration, because the
    // error_code overloads do not throw.
    for (const char* root : {"/usr/lib", "/usr/lib64", "/usr/local/lib"}) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
            std::filesystem::path folder = entry.path() / "kamailio" / "modules";
            if (std::filesystem::exists(folder / "tm.so", error)) return folder.string();
        }
        std::filesystem::path folder = std::filesystem::path(root) / "kamailio" / "modules";
        if (std::filesystem::exists(folder / "tm.so", error)) return folder.string();
    }
    return std::nullopt;
}

// The search resumes after the inserted text, so a replacement that itself contains `from` is not
// replaced again. For example, "a@PORT@b" with "5060" becomes "a5060b".
std::string replacedAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// False when the file cannot be opened or the write fails. Binary mode keeps "\n" line ends as
// they are.
bool writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace

std::optional<std::string> KamailioProxy::unavailable() {
    if (!std::filesystem::exists(kProgram))
        return std::string(kProgram) + " is not installed (Debian package kamailio)";
    if (!modulesFolder()) return std::string("Kamailio's modules (tm.so) were not found");
    return std::nullopt;
}

bool KamailioProxy::writeFiles(const std::vector<std::pair<std::string, std::string>>& accounts,
                               std::uint16_t refuserPort) const {
    // An unreadable template leaves `text` empty, which makes the final check return false before
    // anything is written.
    std::ifstream in(std::string(TALVO_SOURCE_DIR) + "/tests/kamailio/kamailio.cfg.in");
    std::stringstream config;
    config << in.rdbuf();
    std::string text = config.str();
    text = replacedAll(text, "@PORT@", std::to_string(port_));
    text = replacedAll(text, "@MODULES@", modulesFolder().value_or(""));
    text = replacedAll(text, "@DBDIR@", dir_.path() + "/db");
    text = replacedAll(text, "@REFUSER@", std::to_string(refuserPort));
    std::filesystem::create_directories(dir_.path() + "/db");
    std::filesystem::create_directories(dir_.path() + "/run");
    std::string subscribers =
        "id(int,auto) username(string) domain(string) password(string) ha1(string,null) "
        "ha1b(string,null) \n";
    int id = 1;
    for (const auto& [user, pin] : accounts)
        subscribers += std::to_string(id++) + ":" + user + ":127.0.0.1:" + pin + "::\n";
    // Writing stops at the first failure, so a false result can leave some files unwritten.
    return !text.empty() && writeText(dir_.path() + "/kamailio.cfg", text) &&
           writeText(dir_.path() + "/db/subscriber", subscribers) &&
           writeText(dir_.path() + "/db/version",
                     "id(int,auto) table_name(string) table_version(int) \n"
                     "0:version:1\n1:subscriber:7\n");
}

bool KamailioProxy::answers(std::chrono::milliseconds timeout) const {
    UdpSocket probe;
    if (!probe.open() || !probe.bind(0)) return false;
    // Only a reply from exactly this address and port counts. Any answer does, whatever its status
    // code.
    const Ipv4Endpoint proxy{0x7f000001, port_};
    // The probe binds port 0, so the kernel picks its port. That port is named in Via, From and
    // Call-ID so that the reply is sent back to the probe.
    const std::string local = "127.0.0.1:" + std::to_string(probe.boundPort());
    const std::string options = "OPTIONS sip:127.0.0.1:" + std::to_string(port_) +
                                " SIP/2.0\r\nVia: SIP/2.0/UDP " + local +
                                ";branch=z9hG4bKprobe\r\nFrom: <sip:probe@" + local +
                                ">;tag=p\r\nTo: <sip:127.0.0.1>\r\nCall-ID: probe@" + local +
                                "\r\nCSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\n"
                                "Content-Length: 0\r\n\r\n";
    auto end = std::chrono::steady_clock::now() + timeout;
    // A fresh OPTIONS goes out in every 200 ms round, because datagrams sent before Kamailio has
    // bound its port are lost.
    while (std::chrono::steady_clock::now() < end) {
        probe.sendTo(proxy, reinterpret_cast<const std::uint8_t*>(options.data()), options.size());
        std::uint8_t buffer[2048];
        Ipv4Endpoint from;
        long n = probe.receiveFrom(buffer, sizeof buffer, from, 200);
        if (n > 0 && from == proxy) return true;
    }
    return false;
}

bool KamailioProxy::start(std::uint16_t port,
                          const std::vector<std::pair<std::string, std::string>>& accounts,
                          std::uint16_t refuserPort, std::chrono::milliseconds timeout) {
    port_ = port;
    if (!writeFiles(accounts, refuserPort)) return false;
    // The run directory, pid file and working directory all lie under this fixture's temporary
    // directory, so concurrent instances do not collide.
    if (!process_.start(kProgram, {"-f", dir_.path() + "/kamailio.cfg", "-DD", "-E", "-m", "32",
                                   "-M", "4", "-Y", dir_.path() + "/run", "-w", dir_.path(), "-P",
                                   dir_.path() + "/run/kamailio.pid"}))
        return false;
    // A false result here leaves the started process running until stop() is called.
    return answers(timeout);
}

}  // namespace talvo::test
