// Directory answers arrive from the network: any bytes, in either header form, for a phone that
// is still looking for its switch or one that keeps listening in signalling mode 2.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/deployment.h"
#include "engine/directory_response.h"
#include "engine/directory_server_table.h"
#include "engine/service_record.h"

namespace {

using talvo::ServiceRecord;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void checkTerminated(const char* field, std::size_t width) {
    check(std::memchr(field, 0, width) != nullptr);
}

void checkRecord(const ServiceRecord& r) {
    checkTerminated(r.switchHost, sizeof r.switchHost);
    checkTerminated(r.ivrNumber, sizeof r.ivrNumber);
    checkTerminated(r.branding, sizeof r.branding);
    checkTerminated(r.banner, sizeof r.banner);
    check(r.prefixLength <= ServiceRecord::kMaxPrefix);
    check(r.suffixLength <= ServiceRecord::kMaxSuffix);
    check(r.mediaPrefixLength <= ServiceRecord::kMaxMediaPrefix);
    check(r.keyLength <= ServiceRecord::kMaxKey);
    check(r.framesPerPacket >= 2 && r.framesPerPacket <= 20);
}

void parseOnce(const std::uint8_t* data, std::size_t size, int mode, ServiceRecord record) {
    // An exact-size copy, so that any read past the datagram is caught.
    std::vector<std::uint8_t> datagram(data, data + size);
    talvo::Ipv4Endpoint destination{};
    auto answer =
        talvo::parseDirectoryResponse(datagram.data(), datagram.size(), mode, record, destination);
    check(std::memcmp(datagram.data(), data, size) == 0);
    checkRecord(record);
    if (answer.serverList) {
        check(answer.serverList->size() <= 519);
        talvo::Deployment deployment;
        talvo::DirectoryState state;
        talvo::buildServerTable(state, deployment, answer.serverList);
        check(state.serverCount >= 15 && state.serverIndex < state.serverCount);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ServiceRecord seeking;
    ServiceRecord listening;
    listening.setSwitchHost("198.51.100.7");
    listening.switchPort = 5060;
    listening.signallingMode = 2;
    listening.wireXorMode = 1;
    for (int mode : {1, 2}) {
        parseOnce(data, size, mode, seeking);
        parseOnce(data, size, mode, listening);
    }
    return 0;
}
