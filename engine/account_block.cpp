/*
 * Converts between the login's three text fields and its 150-byte account image: fromLogin fills
 * each 50-byte field through copyTextField, toImage lays the fields end to end at offsets 0, 50
 * and 100, and overlayImage writes stored bytes back over them.
 */
#include "engine/account_block.h"

#include <algorithm>
#include <cstring>

namespace talvo {

void copyTextField(char* field, std::size_t capacity, std::string_view text) {
    std::size_t n = 0;
    // Stops one short of capacity to leave room for the NUL, so a 60-character name in a 50-byte
    // field keeps 49.
    while (n + 1 < capacity && n < text.size() && text[n] != '\0') {
        field[n] = text[n];
        ++n;
    }
    field[n] = '\0';
}

AccountBlock AccountBlock::fromLogin(std::string_view user, std::string_view password,
                                     std::string_view callerId) {
    AccountBlock block;
    copyTextField(block.userName, sizeof block.userName, user);
    copyTextField(block.password, sizeof block.password, password);
    copyTextField(block.callerId, sizeof block.callerId, callerId.empty() ? user : callerId);
    return block;
}

std::array<std::uint8_t, AccountBlock::kImageSize> AccountBlock::toImage() const {
    std::array<std::uint8_t, kImageSize> image{};
    std::memcpy(image.data(), userName, 50);
    std::memcpy(image.data() + 50, password, 50);
    std::memcpy(image.data() + 100, callerId, 50);
    return image;
}

void AccountBlock::overlayImage(const std::uint8_t* bytes, std::size_t length) {
    auto image = toImage();
    // Starting from the block's own image lets a short read change only what it covers: 60 bytes
    // replace the user name and the first 10 bytes of the password.
    std::memcpy(image.data(), bytes, std::min(length, kImageSize));
    std::memcpy(userName, image.data(), 50);
    std::memcpy(password, image.data() + 50, 50);
    std::memcpy(callerId, image.data() + 100, 50);
    // A stored field may hold 50 bytes with no NUL, so the last byte of each is forced to end the
    // text.
    userName[kMaxField] = password[kMaxField] = callerId[kMaxField] = '\0';
}

}  // namespace talvo
