// Texts from a file, quoted in a message: every character shows.
#pragma once

#include <string>
#include <string_view>

// text as UTF-8 with every character that shows nothing of its own escaped: a tab as
// \t, a CR as \r and every other control byte below 0x80 as \x and two lowercase hex
// digits, as the INI files escape them; every byte that is no part of well-formed
// UTF-8 (a stray or missing continuation byte, an overlong form, a surrogate, a code
// point beyond U+10FFFF) as \x and its two digits; a control or format character or
// line or paragraph separator beyond 0x7F as \u and four lowercase hex digits (\U and
// eight beyond U+FFFF). The rest, printable characters of any script, as it stands.
std::string VisibleText(std::string_view text);
