/*
 * Parses one unfolded vCard line into group, name, parameters and raw value, and decodes values
 * for use. parseVCardProperty splits at the first colon outside quotes, then at the semicolons
 * outside quotes before it. parseParam names bare 2.1 parameter words ENCODING or TYPE.
 * decodeVCardValue undoes quoted-printable and converts a named character set to UTF-8 through
 * iconv. unescapeVCardText and splitVCardStructured handle backslash escapes and ';'-separated
 * components.
 */
#include "records/vcard_property.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace talvo {
namespace {

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string upperCopy(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = upper(c);
    return out;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

// Splits at `separator` wherever it is not inside double quotes.
std::vector<std::string_view> splitOutsideQuotes(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Quotes toggle with no escape, so everything after an unmatched quote stays in one part.
        if (text[i] == '"') quoted = !quoted;
        if (text[i] == separator && !quoted) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(text.substr(start));
    return parts;
}

// Every double quote is dropped, wherever it stands, not just the enclosing pair.
std::string unquoted(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != '"') out += c;
    return out;
}

bool isEncodingWord(std::string_view word) {
    return equalsNoCaseAscii(word, "QUOTED-PRINTABLE") || equalsNoCaseAscii(word, "BASE64") ||
           equalsNoCaseAscii(word, "8BIT") || equalsNoCaseAscii(word, "7BIT") ||
           equalsNoCaseAscii(word, "B");
}

VCardParam parseParam(std::string_view raw) {
    std::string_view text = trimmed(raw);
    auto eq = text.find('=');
    if (eq == std::string_view::npos) {
        // 2.1 writes a parameter by its value alone: ";CELL", ";QUOTED-PRINTABLE".
        return VCardParam{isEncodingWord(text) ? "ENCODING" : "TYPE", unquoted(text),
                          std::string(raw)};
    }
    // Parameter names are upper-cased so that lookups such as "ENCODING" match any spelling.
    // Values keep their case.
    return VCardParam{upperCopy(trimmed(text.substr(0, eq))),
                      unquoted(trimmed(text.substr(eq + 1))), std::string(raw)};
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = upper(c);
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string decodeQuotedPrintable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs both hex digits present. In "A=3D", i=1 sees '3' and 'D' and emits '='.
        if (text[i] == '=' && i + 2 < text.size()) {
            int high = hexDigit(text[i + 1]);
            int low = hexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        if (text[i] == '=' && i + 1 == text.size()) break;  // a soft break left at the end
        out += text[i];
    }
    return out;
}

// Character set names are letters, digits and a few marks; anything else is refused before
// it reaches the converter.
bool plausibleCharsetName(std::string_view name) {
    if (name.empty() || name.size() > 40) return false;
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_' || c == '.' || c == ':';
        if (!ok) return false;
    }
    return true;
}

// ASCII is a subset of UTF-8, so these names need no conversion.
bool isUtf8Name(std::string_view name) {
    return equalsNoCaseAscii(name, "UTF-8") || equalsNoCaseAscii(name, "UTF8") ||
           equalsNoCaseAscii(name, "US-ASCII") || equalsNoCaseAscii(name, "ASCII");
}

}  // namespace

bool equalsNoCaseAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

std::optional<VCardProperty> parseVCardProperty(std::string_view line) {
    bool quoted = false;
    std::size_t colon = std::string_view::npos;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    // A line without an unquoted colon is not a property.
    if (colon == std::string_view::npos) return std::nullopt;
    auto parts = splitOutsideQuotes(line.substr(0, colon), ';');
    std::string_view fullName = trimmed(parts[0]);
    VCardProperty property;
    // Everything before the last dot is the group, so "item1.TEL" gives group "item1" and name
    // "TEL".
    auto dot = fullName.rfind('.');
    if (dot != std::string_view::npos) {
        property.group = std::string(fullName.substr(0, dot));
        fullName.remove_prefix(dot + 1);
    }
    // An empty name, as in ":x" or "g.:x", rejects the whole line.
    if (fullName.empty()) return std::nullopt;
    property.name = upperCopy(fullName);
    for (std::size_t i = 1; i < parts.size(); ++i)
        if (!trimmed(parts[i]).empty()) property.params.push_back(parseParam(parts[i]));
    // The value is kept raw, still escaped and encoded. decodeVCardValue and unescapeVCardText
    // work on it later.
    property.value = std::string(line.substr(colon + 1));
    return property;
}

std::vector<std::string> vcardTypes(const VCardProperty& property) {
    std::vector<std::string> types;
    for (const auto& param : property.params) {
        if (param.name != "TYPE") continue;
        // A single TYPE may list several types: "HOME,VOICE" gives "home" and "voice". Types from
        // every TYPE parameter are collected, lower-cased.
        for (auto part : splitOutsideQuotes(param.value, ',')) {
            std::string type(trimmed(part));
            for (auto& c : type) c = lower(c);
            if (!type.empty()) types.push_back(std::move(type));
        }
    }
    return types;
}

// The first parameter with that name wins. Names must be given upper-case, as parseParam stored
// them. An absent parameter gives empty text.
std::string vcardParam(const VCardProperty& property, std::string_view name) {
    for (const auto& param : property.params)
        if (param.name == name) return param.value;
    return {};
}

std::optional<std::string> decodeVCardValue(const VCardProperty& property) {
    std::string encoding = vcardParam(property, "ENCODING");
    std::string bytes;
    // Any other encoding, BASE64 among them, yields no text.
    if (equalsNoCaseAscii(encoding, "QUOTED-PRINTABLE"))
        bytes = decodeQuotedPrintable(property.value);
    else if (encoding.empty() || equalsNoCaseAscii(encoding, "8BIT") ||
             equalsNoCaseAscii(encoding, "7BIT"))
        bytes = property.value;
    else
        return std::nullopt;
    std::string charset = vcardParam(property, "CHARSET");
    // UTF-8 or ASCII input is returned as is. A charset that is refused or that iconv cannot open
    // also falls back to the unconverted bytes.
    if (charset.empty() || isUtf8Name(charset)) return bytes;
    if (auto converted = convertToUtf8(bytes, charset)) return converted;
    return bytes;
}

std::string unescapeVCardText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end is kept literally.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char next = text[++i];
        // An escaped n or N becomes a blank rather than a line break. Any other escaped character
        // stands for itself, as with "\;" or "\,".
        out += (next == 'n' || next == 'N') ? ' ' : next;
    }
    return out;
}

std::vector<std::string> splitVCardStructured(std::string_view value) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // An escaped character never splits, "\;" included. The escapes stay in the parts for
        // unescapeVCardText.
        if (value[i] == '\\') {
            ++i;
            continue;
        }
        if (value[i] == ';') {
            parts.emplace_back(value.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last part is always added, so "a;b;" gives three parts, the last one empty.
    parts.emplace_back(value.substr(std::min(start, value.size())));
    return parts;
}

std::optional<std::string> convertToUtf8(std::string_view bytes, std::string_view charset) {
    if (!plausibleCharsetName(charset)) return std::nullopt;
    // iconv_open needs NUL-terminated names, hence the std::string.
    iconv_t cd = ::iconv_open("UTF-8", std::string(charset).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    // iconv advances a non-const input pointer, so the bytes are copied into a mutable string.
    std::string in(bytes);
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char chunk[1024];
    while (inLeft > 0) {
        char* outPtr = chunk;
        std::size_t outLeft = sizeof chunk;
        std::size_t r = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(chunk, static_cast<std::size_t>(outPtr - chunk));
        if (r != static_cast<std::size_t>(-1)) continue;
        // E2BIG only means the 1 KiB chunk filled up. It was already appended above, so the loop
        // continues with an empty chunk.
        if (errno == E2BIG) continue;
        // A byte the character set does not know, or a character cut off at the end.
        out += '?';
        // For any other error, the offending byte is replaced by '?' and skipped, and conversion
        // resumes after it.
        ++inPtr;
        --inLeft;
    }
    char* outPtr = chunk;
    std::size_t outLeft = sizeof chunk;
    ::iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(chunk, static_cast<std::size_t>(outPtr - chunk));
    ::iconv_close(cd);
    return out;
}

}  // namespace talvo
