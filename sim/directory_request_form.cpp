/*
 * Works out which of the phone's two request forms a directory datagram is, and which disguise, if
 * any, it came through. classifyDirectoryRequest first gathers readings: the raw bytes, plus one
 * reading for each non-plain profile that unwraps them. The first reading with the mode-1
 * signature wins. Otherwise the request is taken as mode 2, using the first reading whose
 * unscrambled first attribute has type 0x8000, or the raw bytes if none does. In both modes it
 * records where the leading run of request attributes ends, so the trace can tell attributes from
 * the filler after them.
 */
#include "sim/directory_request_form.h"

#include <algorithm>
#include <utility>

#include "engine/directory_request.h"
#include "services/service_framing.h"

namespace talvo::sim {
namespace {

// The attribute types a phone's request carries; anything else is filler.
bool isRequestAttribute(std::uint16_t type) {
    return type == 0x0003 || type == 0x8000 || type == 0x8007 || type == 0x8807 || type == 0x9011;
}

// End of the leading run of request attributes in the unscrambled request.
std::size_t requestAttributesEnd(const Bytes& plain, std::size_t headerLength) {
    // Starts at the header end, so a request with no recognised attribute yields the header
    // length, clamped to the request's size when the request is shorter.
    std::size_t end = std::min(headerLength, plain.size());
    AttributeReader reader(plain.data(), plain.size(), headerLength);
    while (auto a = reader.next()) {
        if (!isRequestAttribute(a->type)) break;
        // Each accepted attribute moves the end past its value. The first unknown type stops the
        // walk, so attributes that follow filler are never counted.
        end = static_cast<std::size_t>(a->value - plain.data()) + a->length;
    }
    return end;
}

Bytes unscrambled(const Bytes& request, std::size_t headerLength) {
    Bytes plain = request;
    // Exclusive-or with the header undoes itself, so scrambling the copy restores the plain
    // attributes. A request no longer than its header is returned unchanged.
    if (plain.size() > headerLength) scramble(plain.data(), plain.size(), headerLength);
    return plain;
}

// A mode-2 request that names the operator code: proof that this disguise is the right one.
bool namesOperatorCode(const Bytes& request) {
    // A request too short for a mode-2 header cannot carry the attribute.
    if (request.size() < kMode2HeaderSize) return false;
    Bytes plain = unscrambled(request, kMode2HeaderSize);
    AttributeReader reader(plain.data(), plain.size(), kMode2HeaderSize);
    auto first = reader.next();
    return first && first->type == 0x8000;
}

}  // namespace

bool hasMode1Signature(const std::uint8_t* data, std::size_t n) {
    return n >= kMode1HeaderSize && data[5] == 0x03 && data[10] == 0xA4 && data[13] == 0x00 &&
           data[18] == 0xBE;
}

DirectoryRequestForm classifyDirectoryRequest(const std::uint8_t* data, std::size_t n,
                                              const std::vector<WireProfile>& profiles) {
    DirectoryRequestForm form;
    std::vector<std::pair<const WireProfile*, Bytes>> readings;
    // The raw datagram is reading 0. If no reading names the operator code, mode 2 falls back to
    // the bytes as received, with no disguise.
    readings.push_back({nullptr, Bytes(data, data + n)});
    for (const WireProfile& profile : profiles) {
        Bytes undone;
        if (!profile.plain() && unwrapWith(profile, data, n, undone))
            readings.push_back({&profile, std::move(undone)});
    }
    for (auto& [wire, bytes] : readings) {
        // Mode 1 is chosen as soon as any reading shows the signature. The raw reading is tried
        // first, then the profiles in their given order.
        if (!hasMode1Signature(bytes.data(), bytes.size())) continue;
        form.mode = 1;
        form.wire = wire;
        form.request = std::move(bytes);
        form.attributesEnd =
            requestAttributesEnd(unscrambled(form.request, kMode1HeaderSize), kMode1HeaderSize);
        return form;
    }
    std::size_t chosen = 0;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        if (namesOperatorCode(readings[i].second)) {
            chosen = i;
            break;
        }
    }
    // The form keeps its default mode of 2 here.
    form.wire = readings[chosen].first;
    form.request = std::move(readings[chosen].second);
    form.attributesEnd =
        requestAttributesEnd(unscrambled(form.request, kMode2HeaderSize), kMode2HeaderSize);
    return form;
}

}  // namespace talvo::sim
