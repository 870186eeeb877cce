#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_files.h"
#include "records/topup_log_store.h"

// The messages of the top-up server's TCP dialogue. Both directions use the operator service
// framing: type, length of the rest, then attributes; all integers big-endian, texts without
// terminator, an id as a 2-byte value, an entry (country, operator, service type) as a 2-byte
// id followed by the name.
namespace talvo {

namespace topup {
// Phone to server.
inline constexpr std::uint16_t kLogin = 0x010A;
inline constexpr std::uint16_t kChallengeAnswer = 0x020F;
inline constexpr std::uint16_t kCountryChoice = 0x010B;
inline constexpr std::uint16_t kPriceRequest = 0x010C;
inline constexpr std::uint16_t kTopUpRequest = 0x010D;
inline constexpr std::uint16_t kStatusQuery = 0x010E;
inline constexpr std::uint16_t kClose = 0x0102;
// Server to phone.
inline constexpr std::uint16_t kChallenge = 0x010F;
inline constexpr std::uint16_t kLoginRefused = 0x0202;
inline constexpr std::uint16_t kCountries = 0x020A;
inline constexpr std::uint16_t kOperators = 0x020B;
inline constexpr std::uint16_t kQuote = 0x020C;
inline constexpr std::uint16_t kResult = 0x020D;
inline constexpr std::uint16_t kStatusList = 0x020E;
// Attributes.
inline constexpr std::uint16_t kUserName = 0x0301;
inline constexpr std::uint16_t kKey = 0x0302;  // nonce in a challenge, token otherwise; MD5
inline constexpr std::uint16_t kOperator = 0x0304;
inline constexpr std::uint16_t kMobileNumber = 0x0305;
inline constexpr std::uint16_t kAmount = 0x0306;
inline constexpr std::uint16_t kCountry = 0x0307;
inline constexpr std::uint16_t kAmountUnit = 0x0308;
inline constexpr std::uint16_t kCost = 0x030A;
inline constexpr std::uint16_t kTransactionId = 0x0310;
inline constexpr std::uint16_t kServiceType = 0x0313;
inline constexpr std::uint16_t kStatus = 0x0317;
inline constexpr std::uint16_t kMessage = 0x031B;
inline constexpr std::uint16_t kDetail = 0x031E;
inline constexpr std::uint16_t kCountryId = 0x031F;
inline constexpr std::uint16_t kOperatorId = 0x0322;
inline constexpr std::uint16_t kServiceTypeId = 0x0323;
inline constexpr std::uint16_t kCostUnit = 0x0324;
inline constexpr std::uint16_t kVersion = 0x0325;

// Widths of the values the phone keeps, terminator included: longer values are cut.
inline constexpr std::size_t kKeyWidth = 100;
inline constexpr std::size_t kUnitWidth = 10;
inline constexpr std::size_t kQuoteAmountWidth = 24;
inline constexpr std::size_t kTransactionIdWidth = 8;
inline constexpr std::size_t kCostWidth = 22;
inline constexpr std::size_t kStatusWidth = 2;
inline constexpr std::size_t kMessageWidth = 50;
inline constexpr std::size_t kDetailWidth = 10;
inline constexpr std::size_t kNameWidth = 100;
}  // namespace topup

// The 32 lower-case hexadecimal digits of MD5 over `key`, `userName` and `password`
// concatenated: the login answer (key = nonce) and the country choice (key = token).
std::string topUpDigest(std::string_view key, std::string_view userName, std::string_view password);

Bytes buildTopUpLogin(std::string_view userName);
Bytes buildTopUpChallengeAnswer(std::string_view nonce, std::string_view userName,
                                std::string_view password);
Bytes buildTopUpCountryChoice(std::string_view token, std::string_view userName,
                              std::string_view password, std::uint16_t countryId);
// The service type is left out when there is none.
Bytes buildTopUpPriceRequest(std::string_view amount, std::uint16_t operatorId,
                             std::optional<std::uint16_t> serviceTypeId);
Bytes buildTopUpRequest(std::uint16_t operatorId, std::string_view number,
                        std::string_view quoteAmount);
Bytes buildTopUpStatusQuery(std::string_view userName,
                            const std::vector<std::string>& transactionIds);
Bytes buildTopUpClose();

struct TopUpEntry {
    std::uint16_t id = 0;
    std::string name;

    bool operator==(const TopUpEntry&) const = default;
};

struct TopUpOperatorEntry {
    TopUpEntry entry;
    std::vector<TopUpEntry> serviceTypes;  // the 0x0313 entries that follow it

    bool operator==(const TopUpOperatorEntry&) const = default;
};

// One message from the server, its values cut to the widths the phone keeps. A text value
// ends at its first NUL.
struct TopUpMessage {
    std::uint16_t type = 0;
    std::optional<std::string> key;
    std::optional<std::string> amountUnit;
    std::optional<std::string> costUnit;
    std::optional<std::string> quoteAmount;
    std::optional<std::string> transactionId;
    std::optional<std::string> cost;
    std::optional<std::string> status;
    std::optional<std::string> message;
    std::optional<std::string> detail;
    std::vector<TopUpEntry> countries;
    std::vector<TopUpOperatorEntry> operators;
    // Every attribute in order, as text (what a status list is read from).
    std::vector<TopUpStatusAttribute> attributes;
};

// Reads one whole message (header included, as FrameAssembler hands it out). nullopt when the
// header is missing, the length field disagrees with `size`, or an attribute runs past the
// end: such a message is not acted on.
std::optional<TopUpMessage> readTopUpMessage(const std::uint8_t* data, std::size_t size);

}  // namespace talvo
