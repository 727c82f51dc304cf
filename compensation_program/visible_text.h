// Texts from a file, quoted in a message: every character shows.
#pragma once

#include <string>
#include <string_view>

// text with a tab as \t, a CR as \r and every other control character as \x and two
// lowercase hex digits, as the INI files escape them; the rest as it stands.
std::string VisibleText(std::string_view text);
