// The offset page and the access codes. Still to come; the callbacks show their help texts.
#include "scope_program/offset.h"

#include "scope_program/help.h"

HELP_ONLY_CALLBACK(CBF_ButtonCloseOffsetCompensation)
HELP_ONLY_CALLBACK(CBF_ButtonGetOffset)
HELP_ONLY_CALLBACK(CBF_ButtonCalcOffset)
HELP_ONLY_CALLBACK(CBF_ButtonSendOffset)
HELP_ONLY_CALLBACK(CBF_ButtonSendSettingTimeFactor)
HELP_ONLY_CALLBACK(CBF_EditRawOffset)
HELP_ONLY_CALLBACK(CBF_DispRawOffset)
HELP_ONLY_CALLBACK(CBF_EditSettingTimeFactor)

// The decoration, the access-code field and the popup have no help texts.
CTRL_CALLBACK(CBF_DecoPara1)
{
    return 0;
}

CTRL_CALLBACK(CBF_StringEnterPW)
{
    return 0;
}

PANEL_CALLBACK(CBF_PASSWORDP)
{
    return 0;
}
