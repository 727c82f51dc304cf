// The offset page behind the access codes, and the access-code popup PASSWORDP.
#pragma once

#include "scope_program/callbacks.h"

// Controls of offsetPage.
constexpr int OFFSET_PAGE_CALCULATED = 8;
constexpr int OFFSET_PAGE_GET = 9;
constexpr int OFFSET_PAGE_RAW = 10;
constexpr int OFFSET_PAGE_CALCULATE = 11;
constexpr int OFFSET_PAGE_SETTING_TIME_FACTOR = 12;
constexpr int OFFSET_PAGE_SEND_FACTOR = 13;
constexpr int OFFSET_PAGE_SEND = 14;
// Controls of PASSWORDP.
constexpr int PASSWORDP_CODE = 3;
constexpr int ACCESS_CODE_MAX_LENGTH = 20;
constexpr char ACCESS_CODE_MASK = '*';

PANEL_CALLBACK(CBF_PASSWORDP);
CTRL_CALLBACK(CBF_DecoPara1);
CTRL_CALLBACK(CBF_StringEnterPW);
CTRL_CALLBACK(CBF_ButtonCloseOffsetCompensation);
CTRL_CALLBACK(CBF_ButtonGetOffset);
CTRL_CALLBACK(CBF_ButtonCalcOffset);
CTRL_CALLBACK(CBF_ButtonSendOffset);
CTRL_CALLBACK(CBF_ButtonSendSettingTimeFactor);
CTRL_CALLBACK(CBF_EditRawOffset);
CTRL_CALLBACK(CBF_DispRawOffset);
CTRL_CALLBACK(CBF_EditSettingTimeFactor);
