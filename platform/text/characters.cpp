/*
 * Answers the question by asking Qt for the code point's Unicode general category, after ruling
 * out values beyond the Unicode range.
 */
#include "platform/text/characters.h"

#include <QChar>

bool IsInvisibleCharacter(uint32_t codePoint)
{
    if (codePoint > 0x10FFFF)
        return false;
    switch (QChar::category(static_cast<char32_t>(codePoint))) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}
