/*
 * Makes any byte string readable in a message without hiding or faking characters. VisibleText
 * walks the text and escapes ASCII control bytes itself. For each byte at or above 0x80 it asks
 * DecodeSequence for a well-formed UTF-8 sequence and its code point. If there is none, that byte
 * alone is escaped. AppendHex writes the lowercase digits of every escape.
 */
#include "compensation_program/visible_text.h"

#include <cstdint>

#include "platform/text/characters.h"

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendHex(std::string& out, uint32_t value, int digits)
{
    // The loop starts at the highest nibble; for example, with digits 2 and value 0x1B, shift 4
    // writes '1' and shift 0 writes 'b'.
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += kHex[(value >> shift) & 0xF];
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at text[at] with its code point, or 0.
// The second byte's range keeps out overlong forms, surrogates and code points beyond
// U+10FFFF.
size_t DecodeSequence(std::string_view text, size_t at, uint32_t* codePoint)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    // Only the second byte gets these narrowed bounds. 0xE0 raises low to 0xA0 (no overlong form)
    // and 0xED lowers high to 0x9F (no surrogates). 0xF0 raises low to 0x90 and 0xF4 lowers high
    // to 0x8F (nothing above U+10FFFF).
    unsigned char low = 0x80, high = 0xBF;
    uint32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is refused before any byte past the end is read.
    if (text.size() - at < length)
        return 0;
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if (second < low || second > high)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if (!IsContinuation(byte))
            return 0;
        // For E2 82 AC the value goes 0x2, then 0x82, then 0x20AC.
        value = (value << 6) | (byte & 0x3F);
    }
    *codePoint = value;
    return length;
}

} // namespace

std::string VisibleText(std::string_view text)
{
    std::string shown;
    // Every input byte becomes at least one output byte, so the input size is a lower bound.
    shown.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            if (c == '\t') {
                shown += "\\t";
            } else if (c == '\r') {
                shown += "\\r";
            } else if (byte < 0x20 || byte == 0x7F) {
                shown += "\\x";
                AppendHex(shown, byte, 2);
            } else {
                shown += c;
            }
            ++at;
            continue;
        }
        uint32_t codePoint = 0;
        const size_t length = DecodeSequence(text, at, &codePoint);
        if (length == 0) {
            // Each byte of an ill-formed sequence on its own: the next one may begin a good one.
            shown += "\\x";
            AppendHex(shown, byte, 2);
            ++at;
            continue;
        }
        if (IsInvisibleCharacter(codePoint)) {
            shown += codePoint > 0xFFFF ? "\\U" : "\\u";
            AppendHex(shown, codePoint, codePoint > 0xFFFF ? 8 : 4);
        } else {
            // The sequence's own bytes are copied, not re-encoded from the code point.
            shown.append(text, at, length);
        }
        at += length;
    }
    return shown;
}
