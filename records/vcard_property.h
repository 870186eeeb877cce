#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One content line of a vCard, "group.NAME;param;param:value", and the decoding of its value
// (quoted-printable, a character set other than UTF-8, backslash escapes) for the forms of
// versions 2.1, 3.0 and 4.0.
namespace talvo {

struct VCardParam {
    std::string name;   // upper-case; a bare 2.1 parameter is given its name (TYPE, ENCODING)
    std::string value;  // without surrounding double quotes
    std::string raw;    // as written, for writing the line back
};

struct VCardProperty {
    std::string group;  // "item1" of "item1.TEL", or empty
    std::string name;   // upper-case
    std::vector<VCardParam> params;
    std::string value;  // as written
};

// Nullopt for a line without a colon or without a name.
std::optional<VCardProperty> parseVCardProperty(std::string_view line);

// Every TYPE value, lower-case, from "TYPE=work,voice", "TYPE=\"cell\"", repeated TYPE
// parameters and 2.1's bare ";CELL".
std::vector<std::string> vcardTypes(const VCardProperty& property);

// The first value of parameter `name`, or empty.
std::string vcardParam(const VCardProperty& property, std::string_view name);

// The value as UTF-8 bytes: quoted-printable decoded and converted from its CHARSET; a
// character set that cannot be converted leaves the bytes as they are. Nullopt for an
// encoding other than quoted-printable or plain text (base64 data is never a name or number).
std::optional<std::string> decodeVCardValue(const VCardProperty& property);

// Removes the backslash escapes of a text value: \, \; \\ and \n (a line break, which
// becomes a blank here).
std::string unescapeVCardText(std::string_view text);
// Splits a structured value (N) at the semicolons that are not escaped.
std::vector<std::string> splitVCardStructured(std::string_view value);

// `bytes` converted from `charset` to UTF-8; nullopt when the character set is unknown.
std::optional<std::string> convertToUtf8(std::string_view bytes, std::string_view charset);

bool equalsNoCaseAscii(std::string_view a, std::string_view b);

}  // namespace talvo
