#pragma once

#include <string>
#include <string_view>

namespace talvo {

// `text` as it may reach a terminal: control characters (C0, DEL, and C1 written in UTF-8), the
// bidirectional formatting characters (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to
// U+2069) and bytes that are not UTF-8 are shown as \xNN, so text from outside (a caller's name,
// the banner, an operator's message) can neither move the cursor, retitle the window, start an
// escape sequence nor turn the rest of a line around. Printable UTF-8 passes unchanged.
std::string terminalSafe(std::string_view text);

}  // namespace talvo
