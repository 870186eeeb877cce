/*
 * Turns typed text into a dial string in a single pass. Digits, '*', '#' and a leading '+' are
 * kept. ASCII separators and some UTF-8 spaces and dashes are skipped. Letters, other signs and a
 * '+' after digits are only noted. After the pass, the first problem found in the order letters,
 * other signs, inner '+', bare '+' picks the refusal text, and any refusal empties the number.
 */
#include "engine/dial_string.h"

namespace talvo {
namespace {

bool isSeparator(char c) {
    switch (c) {
        case ' ':
        case '\t':
        case '(':
        case ')':
        case '[':
        case ']':
        case '-':
        case '.':
        case '/':
            return true;
        default:
            return false;
    }
}

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Separators people paste from web pages and documents: the no-break space (U+00A0) and the
// hyphens and dashes U+2010 to U+2015, in UTF-8. The length of the one at `at`, or 0.
std::size_t wideSeparatorAt(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) {
        return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
    };
    // byte() gives 0 past the end, so a sequence cut off at the end of the text never matches and
    // nothing is read out of range.
    if (byte(at) == 0xC2 && byte(at + 1) == 0xA0) return 2;
    if (byte(at) == 0xE2 && byte(at + 1) == 0x80 && byte(at + 2) >= 0x90 && byte(at + 2) <= 0x95)
        return 3;
    return 0;
}

std::string quoted(std::string_view typed) {
    return "\"" + std::string(typed) + "\"";
}

}  // namespace

DialString toDialString(std::string_view typed) {
    DialString out;
    bool letters = false, others = false, innerPlus = false;
    for (std::size_t i = 0; i < typed.size();) {
        char c = typed[i];
        // Tested before the single-byte cases; otherwise these bytes, all above 0x7F, would be
        // counted as undiallable signs.
        if (std::size_t wide = wideSeparatorAt(typed, i)) {
            i += wide;
            continue;
        }
        ++i;
        if ((c >= '0' && c <= '9') || c == '*' || c == '#') {
            out.number += c;
        } else if (c == '+') {
            // Separators add nothing to the number, so "(+46) 70" still keeps its '+', while
            // "46+1" marks an inner plus.
            if (out.number.empty())
                out.number += c;
            else
                innerPlus = true;
        } else if (isLetter(c)) {
            letters = true;
        } else if (!isSeparator(c)) {
            others = true;
        }
    }
    // Only one reason is given: "A+1?" is refused for its letters alone.
    if (letters) {
        out.refusal = "The number " + quoted(typed) +
                      " has letters in it. Type it in digits, with \"+\", \"*\" or \"#\" "
                      "where it needs them.";
    } else if (others) {
        out.refusal = "The number " + quoted(typed) +
                      " has a sign that cannot be dialled. A number takes digits, \"+\", \"*\" "
                      "and \"#\"; spaces, brackets, dashes, dots and slashes are left out.";
    } else if (innerPlus) {
        out.refusal = "The number " + quoted(typed) +
                      " has a \"+\" inside it: a \"+\" may only "
                      "begin a number.";
    } else if (out.number == "+") {
        out.refusal = "The number " + quoted(typed) + " has no digits.";
    }
    if (!out.refusal.empty()) out.number.clear();
    return out;
}

}  // namespace talvo
