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
    if (directory.mode == 2)
        sendMode2Request();
    else
        sendMode1Request();
}

void PhoneEngine::sendMode1Request() {
    if (++directory.attempts > directory.serverCount) {
        runDirectoryFallback();
        return;
    }
    directory.serverIndex = rand15() % directory.serverCount;
    bool hostEmpty = service.switchHost[0] == '\0';
    auto request = buildMode1Request(service.switchKnown(), hostEmpty);
    if (hostEmpty) {
        const Ipv4Endpoint& server = directory.servers[directory.serverIndex];
        directoryRequests_.sent(server, directory.mode, processClockMs());
        sendSip(server, request.data(), request.size());
    }
}

void PhoneEngine::sendMode2Request() {
    if (++directory.attempts > directory.serverCount) directory.attempts = 0;
    directory.serverIndex = rand15() % directory.serverCount;
    bool hostEmpty = service.switchHost[0] == '\0';
    auto request = buildMode2Request(service.switchKnown(), hostEmpty);
    if (hostEmpty) {
        const Ipv4Endpoint& server = directory.servers[directory.serverIndex];
        directoryRequests_.sent(server, directory.mode, processClockMs());
        sendSip(server, request.data(), request.size());
    }
}

void PhoneEngine::runDirectoryFallback() {
    loadServiceCache();
    if (!service.switchKnown()) {
        if (directory.attempts < directory.serverCount + 3) return;
        directory.mode = 2;
        moveServerPorts(directory);
    }
    directory.attempts = 0;
}

void PhoneEngine::setDirectoryMode(int mode) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (mode == directory.mode) return;
    talvo::setDirectoryMode(directory, mode, deployment,
                            mode == 1 ? files_.readWhole(kServerListFile) : std::nullopt);
}

void PhoneEngine::rebuildServerAddresses() {
    // A stored port of zero names no server: the address known before stays.
    auto rebuild = [](Ipv4Endpoint& server, std::uint32_t address, std::uint32_t port) {
        if (port != 0) server = {address, static_cast<std::uint16_t>(port)};
    };
    rebuild(smsServer, service.smsAddress, service.smsPort);
    rebuild(balanceServer, service.balanceAddress, service.balancePort);
    rebuild(topUpServer, service.topUpAddress, service.topUpPort);
}

void PhoneEngine::rebuildSwitchDestination() {
    auto address = parseDottedAddress(service.switchHost);
    switchDestination.address = address ? *address : service.switchIp;
    switchDestination.port =
        service.wireXorMode ? xorModePort(service) : static_cast<std::uint16_t>(service.switchPort);
    if (service.overridePort != 0)
        switchDestination = {service.overrideAddress,
                             static_cast<std::uint16_t>(service.overridePort)};
}

void PhoneEngine::loadServiceCache() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    std::uint8_t image[ServiceRecord::kImageSize];
    std::size_t n = files_.readSettings(kServiceCacheFile, image, sizeof image);
    if (n == 0) return;
    service.overlayImage(image, n);
    if (service.switchIp == 0 && service.switchPort == 0) return;
    rebuildSwitchDestination();
    screen_.showBanner(service.banner);
    rebuildServerAddresses();
}

void PhoneEngine::applyDirectoryAnswer(const std::uint8_t* data, std::size_t length, int mode) {
    DirectoryAnswer answer = parseDirectoryResponse(data, length, mode, service, switchDestination);
    if (answer.banner) screen_.showBanner(*answer.banner);
    if (answer.serverList)
        files_.replaceWhole(kServerListFile, answer.serverList->data(), answer.serverList->size());
    if (answer.smsServer) smsServer = *answer.smsServer;
    if (answer.balanceServer) balanceServer = *answer.balanceServer;
    if (answer.topUpServer) topUpServer = *answer.topUpServer;
    if (answer.writeCache) {
        auto image = service.toImage();
        files_.replaceWhole(kServiceCacheFile, image.data(), image.size());
    }
}

}  // namespace talvo
