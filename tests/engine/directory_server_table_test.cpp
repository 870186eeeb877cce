/*
 * Checks how the directory server table is built and changed. readServerList turns a pushed list
 * file into endpoints, and buildServerTable puts the deployment's built-in servers before those
 * endpoints and draws a starting index. moveServerPorts and setDirectoryMode shift or restore
 * ports. Files are assembled byte by byte with entry and listFile, so each case exercises one
 * parsing rule. Tests reseed rand15 and replay its draws, so they fix how many draws each call
 * makes and in what order.
 */
#include "engine/directory_server_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win_rand.h"

namespace talvo {
namespace {

Deployment testDeployment() {
    Deployment d;
    for (std::size_t i = 0; i < Deployment::kDirectoryServers; ++i)
        d.directoryServers[i] = {0x7F000002u + static_cast<std::uint32_t>(i),
                                 Deployment::kDirectoryPorts[i]};
    return d;
}

// The decimal number the server list uses for a.b.c.d (first octet in the lowest byte).
std::string numberFor(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return std::to_string(a | (b << 8) | (c << 16) | (static_cast<std::uint64_t>(d) << 24));
}

// The length byte counts the digits and the two port bytes but not itself, and the port goes high
// byte first: entry("0000", 3478) is {6, '0', '0', '0', '0', 0x0D, 0x96}.
Bytes entry(const std::string& digits, std::uint16_t port) {
    Bytes e;
    e.reserve(digits.size() + 3);
    e.push_back(static_cast<std::uint8_t>(digits.size() + 2));
    for (char c : digits) e.push_back(static_cast<std::uint8_t>(c));
    e.push_back(static_cast<std::uint8_t>(port >> 8));
    e.push_back(static_cast<std::uint8_t>(port & 0xFF));
    return e;
}

// The cases expect an entry only when some byte follows it, so the default tail keeps the last
// entry readable and an empty tail drops it.
Bytes listFile(std::uint8_t count, const std::vector<Bytes>& entries, const Bytes& tail = {'.'}) {
    Bytes file{count};
    for (const Bytes& e : entries) file.insert(file.end(), e.begin(), e.end());
    file.insert(file.end(), tail.begin(), tail.end());
    return file;
}

const std::string kFirst = numberFor(127, 0, 0, 20);
const std::string kSecond = numberFor(203, 0, 113, 200);  // above 2^31 as a number
const Ipv4Endpoint kFirstServer{0x7F000014u, 3478};
const Ipv4Endpoint kSecondServer{0xCB0071C8u, 0x1234};

struct ListCase {
    const char* name;
    Bytes file;
    std::vector<Ipv4Endpoint> expected;
};

TEST(ServerListTest, WalksEntriesByTheFileRules) {
    const Bytes first = entry(kFirst, 3478);
    const Bytes second = entry(kSecond, 0x1234);
    // The count caps the walk but may exceed the entries, and a zero byte in a port ends the walk.
    // A zero, empty or over-32-bit number is skipped and the walk goes on. Lengths too short to
    // hold a port are still stepped over by their length, so count 3 reaches the third entry.
    const std::vector<ListCase> cases = {
        {"two entries", listFile(2, {first, second}), {kFirstServer, kSecondServer}},
        {"count limits the walk", listFile(1, {first, second}), {kFirstServer}},
        {"count beyond the entries", listFile(9, {first, second}), {kFirstServer, kSecondServer}},
        {"last entry ending at the file end", listFile(2, {first, second}, {}), {kFirstServer}},
        // A port with a zero byte ends the text, so a zero port never gets to be skipped.
        {"zero port ends the text", listFile(2, {entry(kFirst, 0), second}), {}},
        {"port with a zero byte ends the text",
         listFile(2, {first, entry(kSecond, 0x0100)}),
         {kFirstServer}},
        {"zero number skipped", listFile(2, {entry("0000", 3478), second}), {kSecondServer}},
        {"no digits skipped", listFile(2, {entry("", 3478), second}), {kSecondServer}},
        {"number beyond 32 bits skipped",
         listFile(2, {entry("4294967296", 3478), second}),
         {kSecondServer}},
        {"short length bytes walked over",
         listFile(3, {Bytes{1, 'x'}, Bytes{2, '7', '7'}, second}),
         {kSecondServer}},
        {"length running past the end", listFile(2, {first, Bytes{200, '1', '2'}}), {kFirstServer}},
        {"text shorter than two bytes", Bytes{5}, {}},
        {"empty file", Bytes{}, {}},
        {"zero first byte", Bytes{0, 5, '1', '2', '3', 1, 1, '.'}, {}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readServerList(c.file), c.expected);
    }
}

// Built-ins fill slots 0 to 14 and pushed entries follow in file order. Replaying seed 42 shows
// serverIndex is the first draw modulo 17, and attempts and mode set beforehand must survive the
// build.
TEST(ServerTableTest, BuiltInsComeFirstThenPushedEntries) {
    const Deployment deployment = testDeployment();
    DirectoryState state;
    state.attempts = 7;
    state.mode = 2;
    seedRand15(42);
    buildServerTable(state, deployment, listFile(2, {entry(kFirst, 3478), entry(kSecond, 0x1234)}));
    ASSERT_EQ(state.serverCount, 17);
    ASSERT_EQ(state.servers.size(), 17u);
    for (std::size_t i = 0; i < Deployment::kDirectoryServers; ++i)
        EXPECT_EQ(state.servers[i], deployment.directoryServers[i]);
    EXPECT_EQ(state.servers[15], kFirstServer);
    EXPECT_EQ(state.servers[16], kSecondServer);
    seedRand15(42);
    EXPECT_EQ(state.serverIndex, rand15() % 17);
    EXPECT_EQ(state.attempts, 7);
    EXPECT_EQ(state.mode, 2);
}

TEST(ServerTableTest, MissingFileGivesTheBuiltInsOnly) {
    DirectoryState state;
    seedRand15(3);
    buildServerTable(state, testDeployment(), std::nullopt);
    EXPECT_EQ(state.serverCount, 15);
    seedRand15(3);
    EXPECT_EQ(state.serverIndex, rand15() % 15);
}

// Each call draws one step of 1 to 10 per server in table order, so two calls use draws 0..n-1 and
// then n..2n-1, and the steps add up.
TEST(ServerTableTest, MovedPortsAccumulateAndWrap) {
    DirectoryState state;
    buildServerTable(state, testDeployment(), std::nullopt);
    state.servers[0].port = 65535;
    const auto before = state.servers;
    seedRand15(9);
    moveServerPorts(state);
    moveServerPorts(state);
    seedRand15(9);
    std::vector<int> steps;
    for (std::size_t i = 0; i < 2 * before.size(); ++i) steps.push_back(1 + rand15() % 10);
    for (std::size_t i = 0; i < before.size(); ++i) {
        // The uint16 cast wraps the sum: 65535 plus two minimal steps gives 1, and plus two
        // maximal steps gives 19, hence the bound below 30.
        int moved = before[i].port + steps[i] + steps[before.size() + i];
        EXPECT_EQ(state.servers[i].port, static_cast<std::uint16_t>(moved)) << i;
        EXPECT_EQ(state.servers[i].address, before[i].address);
    }
    EXPECT_LT(state.servers[0].port, 30);  // wrapped past 65535
}

// Mode 1 on a fresh table and mode 3 both return false and leave ports as built. Mode 2 moves each
// port one step, and returning to 1 copies the deployment's ports back.
TEST(ServerTableTest, ModeChangesMoveOrRestorePorts) {
    const Deployment deployment = testDeployment();
    DirectoryState state;
    buildServerTable(state, deployment, std::nullopt);

    seedRand15(5);
    EXPECT_FALSE(setDirectoryMode(state, 1, deployment, std::nullopt));
    EXPECT_FALSE(setDirectoryMode(state, 3, deployment, std::nullopt));
    EXPECT_EQ(state.mode, 1);
    EXPECT_EQ(state.servers[0], deployment.directoryServers[0]);

    EXPECT_TRUE(setDirectoryMode(state, 2, deployment, std::nullopt));
    EXPECT_EQ(state.mode, 2);
    seedRand15(5);
    EXPECT_EQ(state.servers[0].port, 3478 + 1 + rand15() % 10);  // no draw before the move

    EXPECT_TRUE(setDirectoryMode(state, 1, deployment, std::nullopt));
    EXPECT_EQ(state.mode, 1);
    for (std::size_t i = 0; i < Deployment::kDirectoryServers; ++i)
        EXPECT_EQ(state.servers[i], deployment.directoryServers[i]);
}

}  // namespace
}  // namespace talvo
