// The offset page: reading, calculating and writing the sensor's offset and its
// setting-time factor, reached only through an access code typed into PASSWORDP.
#include "scope_program/offset.h"

#include <cmath>
#include <string>

#include "platform/ui/ui.h"
#include "scope_program/help.h"
#include "scope_program/startup.h"
#include "sensor_link/link.h"

namespace {

LinkState& L = linkState;

// One offset order; answers the number of reply words copied into txWords, or -1
// when the exchange failed or the sensor sent an error reply (the link reported it).
// Only the words a reply brought are used: a short or error reply must not put
// what earlier replies left in txWords into the boxes, where SEND OFFSET would write it back.
int OffsetExchange(uint16_t argument, int words)
{
    L.lastOrder = ORDER_OFFSET;
    BuildRequestFrame(L.lastOrder, static_cast<uint16_t>(words), argument, static_cast<uint16_t>(2 * words));
    if (SendRequest(8 + 2 * words) != 1 || L.replyOrder == REPLY_ERROR)
        return -1;
    CopyReplyToTxWords();
    return L.replyLength / 2;
}

// Runs one exchange of the page with the command buttons dimmed.
void RunDimmed(void (*operation)())
{
    SetButtonsDimmed(0, 1);
    // The quit came while the buttons were being dimmed: no exchange starts. One that
    // has begun, a write among them, gets its reply.
    if (!UserInterfaceQuitting())
        operation();
    SetButtonsDimmed(0, 0);
}

void EmptyCodeField()
{
    PasswordCtrl_SetAttribute(panels.passwordPanel, PASSWORDP_CODE, ATTR_PASSWORD_VAL, "");
}

std::string RefusedFileMessage(const AccessCodesRefusal& refusal)
{
    char path[MAX_PATHNAME_LEN] = "";
    AccessCodesFilePath(path);
    return std::string("The access-code file \n") + path + "\nis not used: " + AccessCodesRefusalText(refusal) +
           ".\nNo access code is accepted until this is corrected.";
}

} // namespace

void GetOffset()
{
    const int words = OffsetExchange(OFFSET_READ, 0);
    if (words >= 1)
        SetCtrlVal(panels.offsetPage, OFFSET_PAGE_RAW, static_cast<unsigned>(L.txWords[0]));
    if (words >= 2)
        SetCtrlVal(panels.offsetPage, OFFSET_PAGE_SETTING_TIME_FACTOR, L.txWords[1] / 10.0);
}

void CalcOffset()
{
    if (OffsetExchange(OFFSET_CALCULATE, 0) < 1)
        return;
    SetCtrlVal(panels.offsetPage, OFFSET_PAGE_RAW, static_cast<unsigned>(L.txWords[0]));
    SetCtrlVal(panels.offsetPage, OFFSET_PAGE_CALCULATED, static_cast<unsigned>(L.txWords[0]));
}

void SendOffset()
{
    unsigned short offset = 0;
    GetCtrlVal(panels.offsetPage, OFFSET_PAGE_RAW, &offset);
    L.txWords[0] = offset;
    OffsetExchange(OFFSET_WRITE, 1);
}

uint16_t SettingTimeFactorWord(double factor)
{
    const double tenths = std::trunc(factor * 10.0);
    // Nothing below zero (or NaN) has an unsigned value; the low 16 bits of the rest.
    if (!(tenths > 0.0))
        return 0;
    return static_cast<uint16_t>(std::fmod(tenths, 65536.0));
}

double SettingTimeFactorAsSent(double factor)
{
    return SettingTimeFactorWord(factor) / 10.0;
}

void SendSettingTimeFactor()
{
    double factor = 0.0;
    GetCtrlVal(panels.offsetPage, OFFSET_PAGE_SETTING_TIME_FACTOR, &factor);
    L.txWords[0] = SettingTimeFactorWord(factor);
    OffsetExchange(OFFSET_WRITE_FACTOR, 1);
}

void ShowOffsetPage(int level)
{
    SetTabPageAttribute(panels.mainPanel, TAB_MAIN, PAGE_OFFSET, ATTR_VISIBLE, 1);
    SetActiveTabPage(panels.mainPanel, TAB_MAIN, PAGE_OFFSET);
    const bool second = level == ACCESS_LEVEL_SECOND;
    SetCtrlAttribute(panels.offsetPage, OFFSET_PAGE_SEND_FACTOR, ATTR_VISIBLE, second ? 1 : 0);
    SetCtrlAttribute(panels.offsetPage, OFFSET_PAGE_SETTING_TIME_FACTOR, ATTR_CTRL_MODE,
                     second ? VAL_VALIDATE : VAL_INDICATOR);
}

// The decoration of the first parameter page opens the access-code popup; no help text.
CTRL_CALLBACK(CBF_DecoPara1)
{
    if (event != EVENT_RIGHT_DOUBLE_CLICK)
        return 0;
    EmptyCodeField();
    InstallPopup(panels.passwordPanel);
    return 0;
}

// The typed code is checked against the stored hashes and wiped at once; the field is
// emptied after every check, so no code stays behind in it.
CTRL_CALLBACK(CBF_StringEnterPW)
{
    if (event != EVENT_COMMIT)
        return 0;
    char typed[ACCESS_CODE_BUFFER_SIZE] = {};
    if (PasswordCtrl_GetAttribute(panel, control, ATTR_PASSWORD_VAL, typed, sizeof typed) < 0)
        typed[0] = '\0';
    AccessCodesRefusal refusal;
    const int level = CheckAccessCode(typed, &refusal);
    WipeAccessCode(typed, sizeof typed);
    EmptyCodeField();
    if (level == ACCESS_LEVEL_NONE && refusal.reason != ACCESS_FILE_USABLE) {
        // Not "wrong": no code could be right until the file is mended.
        MessagePopup("ATTENTION!", RefusedFileMessage(refusal).c_str());
        return 0;
    }
    if (level == ACCESS_LEVEL_NONE) {
        MessagePopup("ATTENTION!", "Wrong password. \nPlease try again.");
        return 0;
    }
    RemovePopup(0);
    ShowOffsetPage(level);
    return 0;
}

PANEL_CALLBACK(CBF_PASSWORDP)
{
    if (event == EVENT_CLOSE)
        RemovePopup(0);
    return 0;
}

CTRL_CALLBACK(CBF_ButtonCloseOffsetCompensation)
{
    if (HandleHelp(event, __func__) || event != EVENT_COMMIT)
        return 0;
    SetTabPageAttribute(panels.mainPanel, TAB_MAIN, PAGE_OFFSET, ATTR_VISIBLE, 0);
    SetActiveTabPage(panels.mainPanel, TAB_MAIN, PAGE_PARA1);
    return 0;
}

CTRL_CALLBACK(CBF_ButtonGetOffset)
{
    if (!HandleHelp(event, __func__) && event == EVENT_COMMIT)
        RunDimmed(GetOffset);
    return 0;
}

CTRL_CALLBACK(CBF_ButtonCalcOffset)
{
    if (HandleHelp(event, __func__) || event != EVENT_COMMIT)
        return 0;
    if (ConfirmPopup("CALCULATE OFFSET", "Make sure, that the receiver of the sensor is covered! \n"
                                         "Offset value should be lower than 100!") == 1)
        RunDimmed(CalcOffset);
    return 0;
}

CTRL_CALLBACK(CBF_ButtonSendOffset)
{
    if (!HandleHelp(event, __func__) && event == EVENT_COMMIT)
        RunDimmed(SendOffset);
    return 0;
}

CTRL_CALLBACK(CBF_ButtonSendSettingTimeFactor)
{
    if (!HandleHelp(event, __func__) && event == EVENT_COMMIT)
        RunDimmed(SendSettingTimeFactor);
    return 0;
}

HELP_ONLY_CALLBACK(CBF_EditRawOffset)
HELP_ONLY_CALLBACK(CBF_DispRawOffset)
HELP_ONLY_CALLBACK(CBF_EditSettingTimeFactor)
