/*
 * Builds each top-up request as a service frame and parses a received frame into a TopUpMessage.
 * Typed strings are cut to 255 bytes, ids go as two big-endian bytes, and the key attribute
 * carries the MD5 hex digest of key, user name and password, so these builders never put the
 * password itself on the wire. The parser needs the header's length to match the size exactly,
 * keeps every attribute's text in attributes, fills the known fields at their own widths, and
 * rejects the whole message when an attribute runs past the end.
 */
#include "services/topup_messages.h"

#include <algorithm>

#include "platform/md5.h"
#include "services/service_framing.h"

namespace talvo {
namespace {

// What the phone lets a typed value take on the wire; keeps every message far below the
// 16-bit length.
constexpr std::size_t kTypedMax = 255;

// A 300-byte string goes out as its first 255 bytes; shorter strings are unchanged.
std::string_view typed(std::string_view text) {
    return text.substr(0, kTypedMax);
}

void addId(ServiceFrameWriter& writer, std::uint16_t type, std::uint16_t id) {
    // High byte first: id 258 is sent as bytes 1 and 2.
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(id >> 8),
                                   static_cast<std::uint8_t>(id & 0xFF)};
    writer.add(type, bytes, 2);
}

// A received text: up to its first NUL, then at most width - 1 bytes.
std::string fieldValue(const std::uint8_t* value, std::size_t length, std::size_t width) {
    std::string text(reinterpret_cast<const char*>(value), length);
    // find gives npos without a NUL, so the cut falls to size or width - 1: "abc\0de" at width 8
    // gives "abc", "abcdefgh" at width 4 gives "abc".
    text.resize(std::min({text.size(), text.find('\0'), width - 1}));
    return text;
}

std::optional<TopUpEntry> readEntry(const Attribute& a) {
    // Two id bytes then the name; an attribute shorter than the id is dropped.
    if (a.length < 2) return std::nullopt;
    return TopUpEntry{readBe16(a.value), fieldValue(a.value + 2, a.length - 2, topup::kNameWidth)};
}

}  // namespace

std::string topUpDigest(std::string_view key, std::string_view userName,
                        std::string_view password) {
    // The order is key, user name, password; both sides must join them alike for the digests to
    // match.
    std::string all(key);
    all += userName;
    all += password;
    return md5Hex(all);
}

Bytes buildTopUpLogin(std::string_view userName) {
    // Carries the user name and version "1" only; the password is proved later by the challenge
    // answer.
    return ServiceFrameWriter(topup::kLogin)
        .add(topup::kUserName, typed(userName))
        .add(topup::kVersion, "1")
        .finish();
}

Bytes buildTopUpChallengeAnswer(std::string_view nonce, std::string_view userName,
                                std::string_view password) {
    // The digest uses the nonce the challenge brought.
    return ServiceFrameWriter(topup::kChallengeAnswer)
        .add(topup::kKey, topUpDigest(nonce, userName, password))
        .finish();
}

Bytes buildTopUpCountryChoice(std::string_view token, std::string_view userName,
                              std::string_view password, std::uint16_t countryId) {
    ServiceFrameWriter writer(topup::kCountryChoice);
    // Proved with the token of the last keyed message, not the login nonce.
    writer.add(topup::kKey, topUpDigest(token, userName, password));
    addId(writer, topup::kCountryId, countryId);
    return writer.finish();
}

Bytes buildTopUpPriceRequest(std::string_view amount, std::uint16_t operatorId,
                             std::optional<std::uint16_t> serviceTypeId) {
    ServiceFrameWriter writer(topup::kPriceRequest);
    writer.add(topup::kAmount, typed(amount));
    addId(writer, topup::kOperatorId, operatorId);
    // Left out when no service type of that name was found.
    if (serviceTypeId) addId(writer, topup::kServiceTypeId, *serviceTypeId);
    return writer.finish();
}

Bytes buildTopUpRequest(std::uint16_t operatorId, std::string_view number,
                        std::string_view quoteAmount) {
    ServiceFrameWriter writer(topup::kTopUpRequest);
    addId(writer, topup::kOperatorId, operatorId);
    // The amount sent is the quote's, as the caller passes it.
    writer.add(topup::kMobileNumber, typed(number));
    writer.add(topup::kAmount, typed(quoteAmount));
    return writer.finish();
}

Bytes buildTopUpStatusQuery(std::string_view userName,
                            const std::vector<std::string>& transactionIds) {
    ServiceFrameWriter writer(topup::kStatusQuery);
    writer.add(topup::kUserName, typed(userName));
    // At most the log's 50 records of 9-character ids: far inside the length field.
    for (const std::string& id : transactionIds) writer.add(topup::kTransactionId, typed(id));
    return writer.finish();
}

Bytes buildTopUpClose() {
    return ServiceFrameWriter(topup::kClose).finish();
}

std::optional<TopUpMessage> readTopUpMessage(const std::uint8_t* data, std::size_t size) {
    auto header = readFrameHeader(data, size);
    // Trailing bytes or a short frame both reject the message.
    if (!header || kFrameHeaderSize + header->length != size) return std::nullopt;
    TopUpMessage m;
    m.type = header->type;
    AttributeReader reader(data, size, kFrameHeaderSize);
    while (auto a = reader.next()) {
        auto text = [&](std::size_t width) { return fieldValue(a->value, a->length, width); };
        // Every attribute, unknown types included, is kept at name width; transaction ids and
        // statuses are then rewritten at their own widths.
        m.attributes.push_back({a->type, text(topup::kNameWidth)});
        switch (a->type) {
            case topup::kKey:
                m.key = text(topup::kKeyWidth);
                break;
            case topup::kAmountUnit:
                m.amountUnit = text(topup::kUnitWidth);
                break;
            case topup::kCostUnit:
                m.costUnit = text(topup::kUnitWidth);
                break;
            case topup::kAmount:
                m.quoteAmount = text(topup::kQuoteAmountWidth);
                break;
            case topup::kTransactionId:
                m.transactionId = text(topup::kTransactionIdWidth);
                m.attributes.back().value = *m.transactionId;
                break;
            case topup::kCost:
                m.cost = text(topup::kCostWidth);
                break;
            case topup::kStatus:
                m.status = text(topup::kStatusWidth);
                m.attributes.back().value = *m.status;
                break;
            case topup::kMessage:
                m.message = text(topup::kMessageWidth);
                break;
            case topup::kDetail:
                m.detail = text(topup::kDetailWidth);
                break;
            case topup::kCountry:
                if (auto e = readEntry(*a)) m.countries.push_back(std::move(*e));
                break;
            case topup::kOperator:
                if (auto e = readEntry(*a)) m.operators.push_back({std::move(*e), {}});
                break;
            case topup::kServiceType:
                // A service type belongs to the operator before it; one before any is dropped.
                if (auto e = readEntry(*a); e && !m.operators.empty())
                    m.operators.back().serviceTypes.push_back(std::move(*e));
                break;
            default:
                break;
        }
    }
    // An overrun rejects the message even though its earlier attributes were read.
    if (reader.overran()) return std::nullopt;
    return m;
}

}  // namespace talvo
