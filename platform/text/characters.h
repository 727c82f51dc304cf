// Character classes of Unicode, for showing texts that come from files.
#pragma once

#include <cstdint>

// Whether the code point is a control or format character or a line or paragraph
// separator (general categories Cc, Cf, Zl, Zp): one that shows no glyph of its own,
// breaks the line or turns the text around it. False beyond U+10FFFF.
bool IsInvisibleCharacter(uint32_t codePoint);
