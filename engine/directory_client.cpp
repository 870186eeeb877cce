// The engine's side of the service directory: which request to send, the fallback to the
// service cache, and what a parsed answer changes in the engine.
#include "engine/balance.h"
#include "engine/directory_request.h"
#include "engine/directory_response.h"
#include "engine/phone_engine.h"
#include "platform/process_clock.h"
#include "platform/win_rand.h"

namespace talvo {

void PhoneEngine::sendDirectoryRequest() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // The mode picks both the header form of the request and how running out of servers is
    // handled.
    if (directory_.mode == 2)
        sendMode2Request();
    else
        sendMode1Request();
}

void PhoneEngine::sendMode1Request() {
    // With 15 servers, calls 1 to 15 each send to a random server and the 16th runs the fallback
    // instead.
    if (++directory_.attempts > directory_.serverCount) {
        runDirectoryFallback();
        return;
    }
    // Drawn before the request is built, so this rand15() comes before the request's own draws.
    directory_.serverIndex = rand15() % directory_.serverCount;
    bool hostEmpty = service_.switchHost[0] == '\0';
    auto request = buildMode1Request(service_.switchKnown(), hostEmpty);
    // The request is built even when it is not sent, so its rand15() draws happen on every call;
    // without trailing filler it makes no filler draw.
    if (hostEmpty) {
        const Ipv4Endpoint& server = directory_.servers[directory_.serverIndex];
        directoryRequests_.sent(server, directory_.mode, processClockMs());
        sendSip(server, request.data(), request.size());
    }
}

void PhoneEngine::sendMode2Request() {
    // Mode 2 has no fallback: the counter just wraps to 0 and sending goes on.
    if (++directory_.attempts > directory_.serverCount) directory_.attempts = 0;
    directory_.serverIndex = rand15() % directory_.serverCount;
    bool hostEmpty = service_.switchHost[0] == '\0';
    auto request = buildMode2Request(service_.switchKnown(), hostEmpty);
    if (hostEmpty) {
        const Ipv4Endpoint& server = directory_.servers[directory_.serverIndex];
        directoryRequests_.sent(server, directory_.mode, processClockMs());
        sendSip(server, request.data(), request.size());
    }
}

void PhoneEngine::runDirectoryFallback() {
    loadServiceCache();
    if (!service_.switchKnown()) {
        // The counter is not reset here, so each later call lands here again. With 15 servers,
        // attempts 16 and 17 return, and at 18 the mode changes to 2. A switch found in the cache
        // instead resets the counter and keeps mode 1.
        if (directory_.attempts < directory_.serverCount + 3) return;
        directory_.mode = 2;
        moveServerPorts(directory_);
    }
    directory_.attempts = 0;
}

void PhoneEngine::setDirectoryMode(int mode) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // Setting the current mode does nothing; the saved server list is read only when changing to
    // mode 1.
    if (mode == directory_.mode) return;
    talvo::setDirectoryMode(directory_, mode, deployment_,
                            mode == 1 ? files_.readWhole(kServerListFile) : std::nullopt);
}

void PhoneEngine::rebuildServerAddresses() {
    // A stored port of zero names no server: the address known before stays.
    auto rebuild = [](Ipv4Endpoint& server, std::uint32_t address, std::uint32_t port) {
        if (port != 0) server = {address, static_cast<std::uint16_t>(port)};
    };
    rebuild(smsServer_, service_.smsAddress, service_.smsPort);
    rebuild(balanceServer_, service_.balanceAddress, service_.balancePort);
    rebuild(topUpServer_, service_.topUpAddress, service_.topUpPort);
}

void PhoneEngine::rebuildSwitchDestination() {
    // A switch host in dotted form takes precedence over switchIp.
    auto address = parseDottedAddress(service_.switchHost);
    switchDestination_.address = address ? *address : service_.switchIp;
    // With the exclusive-or transform the port is drawn anew on each rebuild, not taken from
    // switchPort.
    switchDestination_.port = service_.wireXorMode
                                  ? xorModePort(service_)
                                  : static_cast<std::uint16_t>(service_.switchPort);
    // A nonzero override port replaces the whole destination, whatever came before.
    if (service_.overridePort != 0)
        switchDestination_ = {service_.overrideAddress,
                              static_cast<std::uint16_t>(service_.overridePort)};
}

void PhoneEngine::loadServiceCache() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    std::uint8_t image[ServiceRecord::kImageSize];
    std::size_t n = files_.readSettings(kServiceCacheFile, image, sizeof image);
    // A missing or empty cache leaves the record untouched.
    if (n == 0) return;
    service_.overlayImage(image, n);
    // The image has already been overlaid, but with no switch address or port the destination,
    // banner and server addresses are not rebuilt.
    if (service_.switchIp == 0 && service_.switchPort == 0) return;
    rebuildSwitchDestination();
    screen_.showBanner(service_.banner);
    rebuildServerAddresses();
}

void PhoneEngine::applyDirectoryAnswer(const std::uint8_t* data, std::size_t length, int mode) {
    DirectoryAnswer answer =
        parseDirectoryResponse(data, length, mode, service_, switchDestination_);
    if (answer.banner) screen_.showBanner(*answer.banner);
    if (answer.serverList)
        files_.replaceWhole(kServerListFile, answer.serverList->data(), answer.serverList->size());
    if (answer.smsServer) smsServer_ = *answer.smsServer;
    if (answer.balanceServer) balanceServer_ = *answer.balanceServer;
    if (answer.topUpServer) topUpServer_ = *answer.topUpServer;
    if (answer.writeCache) {
        auto image = service_.toImage();
        files_.replaceWhole(kServiceCacheFile, image.data(), image.size());
    }
}

}  // namespace talvo
