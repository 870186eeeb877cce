#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace talvo {

// The subscriber's login. Its 150-byte image is the content of the account file; the PIN is
// kept in the clear there because the file format holds it so (the file is owner-only).
struct AccountBlock {
    static constexpr std::size_t kImageSize = 150;
    static constexpr std::size_t kMaxField = 49;

    char userName[50] = {};
    char password[50] = {};
    char callerId[50] = {};

    // Each text cut to 49 characters; an empty caller ID becomes a copy of the user name.
    static AccountBlock fromLogin(std::string_view user, std::string_view password,
                                  std::string_view callerId);

    std::array<std::uint8_t, kImageSize> toImage() const;
    // Lays a stored image over the block (short images change only what they cover).
    void overlayImage(const std::uint8_t* bytes, std::size_t length);
};

// Copies at most `capacity - 1` characters of `text` (stopping at a NUL) and terminates.
void copyTextField(char* field, std::size_t capacity, std::string_view text);

}  // namespace talvo
