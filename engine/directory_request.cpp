#include "engine/directory_request.h"

#include "platform/win_rand.h"
#include "services/service_framing.h"
#include "sip/operator_code.h"

namespace talvo {
namespace {

using Request = std::vector<std::uint8_t>;

constexpr std::string_view kSignallingVersion = "2.12";

std::uint8_t draw(int modulus) {
    return static_cast<std::uint8_t>(rand15() % modulus);
}

// The first bytes of a mode-1 header look like one of a few STUN message types, or like
// nothing at all. Positions 2 and 3 stay zero unless drawn.
void writeMessageType(Request& request) {
    switch (draw(25) % 10) {
        case 0:
        case 1:
            request[1] = 0x01;
            break;
        case 2:
        case 3:
            request[1] = 0x08;
            break;
        case 4:
        case 5:
            break;
        default:
            for (std::size_t i = 0; i < 4; ++i) request[i] = draw(10);
    }
}

void appendFlag(Request& request, std::uint16_t type) {
    const std::uint8_t on = 0x01;
    appendAttribute(request, type, &on, 1);
}

// The request's filler is never looked at by the directory; only its length is random.
void appendFiller(Request& request, int modulus) {
    request.resize(request.size() + draw(modulus));
}

}  // namespace

Request buildMode1Request(bool switchKnown, bool appendTrailing) {
    Request request(kMode1HeaderSize, 0);
    writeMessageType(request);
    for (std::size_t i = 4; i < kMode1HeaderSize; ++i) request[i] = draw(100);
    const std::uint8_t zeros[4] = {};
    appendAttribute(request, 0x0003, zeros, sizeof zeros);
    if (!switchKnown) {
        appendAttribute(request, 0x8000, kOperatorCode);
        appendFlag(request, 0x8007);
        appendFlag(request, 0x8807);
        appendAttribute(request, 0x9011, kSignallingVersion);
    }
    // The directory expects these bytes at fixed places of the transaction identifier.
    request[5] = 0x03;
    request[10] = 0xA4;
    request[13] = 0x00;
    request[18] = 0xBE;
    scramble(request.data(), request.size(), kMode1HeaderSize);
    if (appendTrailing) appendFiller(request, 50);
    return request;
}

Request buildMode2Request(bool switchKnown, bool appendTrailing) {
    Request request(kMode2HeaderSize, 0);
    for (std::size_t i = 0; i < kMode2HeaderSize; ++i) request[i] = draw(100);
    if (!switchKnown) {
        appendAttribute(request, 0x8000, kOperatorCode);
        appendAttribute(request, 0x9011, kSignallingVersion);
        appendFlag(request, 0x8807);
    }
    scramble(request.data(), request.size(), kMode2HeaderSize);
    if (appendTrailing) appendFiller(request, 100);
    return request;
}

void scramble(std::uint8_t* data, std::size_t n, std::size_t keyLength) {
    if (keyLength == 0) return;
    for (std::size_t i = keyLength; i < n; ++i) data[i] ^= data[i % keyLength];
}

}  // namespace talvo
