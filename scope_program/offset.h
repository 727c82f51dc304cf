// The offset page behind the access codes, and the access-code popup PASSWORDP.
#pragma once

#include <cstdint>

#include "scope_access/access_codes.h"
#include "scope_program/callbacks.h"

// Controls of offsetPage.
constexpr int OFFSET_PAGE_CALCULATED = 8;
constexpr int OFFSET_PAGE_GET = 9;
constexpr int OFFSET_PAGE_RAW = 10;
constexpr int OFFSET_PAGE_CALCULATE = 11;
constexpr int OFFSET_PAGE_SETTING_TIME_FACTOR = 12;
constexpr int OFFSET_PAGE_SEND_FACTOR = 13;
constexpr int OFFSET_PAGE_SEND = 14;
// Controls of PASSWORDP (the field holds ACCESS_CODE_MAX_LENGTH characters at most).
constexpr int PASSWORDP_CODE = 3;
constexpr char ACCESS_CODE_MASK = '*';
// Room for the typed text when it is read back from the field.
constexpr int ACCESS_CODE_BUFFER_SIZE = 32;

// Each is one ORDER_OFFSET exchange; link failures are reported by the link.
void GetOffset();
void CalcOffset();
void SendOffset();
void SendSettingTimeFactor();

// The setting-time factor as the sensor keeps it: tenths, truncated, low 16 bits.
uint16_t SettingTimeFactorWord(double factor);
// The factor that its word names: what the field holds of an entry.
double SettingTimeFactorAsSent(double factor);
// Shows the offset page at ACCESS_LEVEL_FIRST or ACCESS_LEVEL_SECOND, replacing the level in force.
void ShowOffsetPage(int level);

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
