// SEND and GET: the parameter record to and from the sensor's RAM, its EEPROM or a file.
#include "scope_program/transfer.h"

#include <cstdio>

#include "platform/ui/ui.h"
#include "scope_program/help.h"
#include "scope_program/live_data.h"
#include "scope_program/parameter_file.h"
#include "scope_program/parameters.h"
#include "scope_program/startup.h"
#include "sensor_link/link.h"

ParameterTransfer parameterTransfer;

namespace {

LinkState& L = linkState;

// The sensor's count of parameters it reset to defaults, reported through the error display.
void ReportPlausibility(const char* what)
{
    std::snprintf(L.comMessage, sizeof L.comMessage, "%s%d%s", "INFO!\n", static_cast<int>(L.replyArg),
                  what);
    ShowComError();
}

// An exchange without data or argument; answers 1 only for a reply that is not an
// error reply (the link has reported the error codes it shows).
int SendPlainOrder(uint8_t order)
{
    L.lastOrder = order;
    BuildRequestFrame(L.lastOrder, 0, 0, 0);
    if (SendRequest(8) != 1)
        return -1;
    return L.replyOrder == REPLY_ERROR ? 0 : 1;
}

// Selectors: RAM cannot be switched off; switching EEPROM or FILE off falls back to RAM.
void SelectTarget(int selector, uint16_t target)
{
    const int m = panels.mainPanel;
    int on = 0;
    GetCtrlVal(m, selector, &on);
    if (on) {
        SetCtrlVal(m, selector, 1);
        parameterTransfer.transferTarget = target;
        for (int other : {MAINP_RAM, MAINP_EEPROM, MAINP_FILE})
            if (other != selector)
                SetCtrlVal(m, other, 0);
    } else {
        parameterTransfer.transferTarget = TARGET_RAM;
        SetCtrlVal(m, MAINP_RAM, 1);
    }
}

// During the live loop a press only asks the loop to serve the transfer between two
// frames; after a stop, while GO's last frame is still on its way, the loop serves it
// once that frame has come: an exchange now would run inside that one.
void RunTransferCommand(uint16_t* requested, void (*transfer)())
{
    if (liveData.acquisitionRunning || liveData.goRunning) {
        *requested = 1;
        return;
    }
    // No other operation leaves SEND and GET operable while it holds the buttons; none
    // starts an exchange inside another's.
    if (panels.commandHolds > 0)
        return;
    SetButtonsDimmed(0, 1);
    transfer();
    SetButtonsDimmed(0, 0);
}

} // namespace

void SendParameters()
{
    liveData.sendRequested = 0;
    // No write starts once the program quits; one that has begun goes on to its
    // EEPROM store, or the sensor would keep the new record only until it is switched off.
    if (UserInterfaceQuitting())
        return;
    const uint16_t target = parameterTransfer.transferTarget;
    if (target == TARGET_FILE) {
        SaveParameterFile();
        return;
    }
    ReadParameterControls();
    for (int i = 0; i < PARAMETER_COUNT; ++i)
        L.txWords[i] = ParameterWord(currentParameters, i);
    L.lastOrder = ORDER_WRITE_PARAMETERS;
    BuildRequestFrame(L.lastOrder, PARAMETER_COUNT, 0, 2 * PARAMETER_COUNT);
    if (SendRequest(8 + 2 * PARAMETER_COUNT) != 1)
        return;
    // An error reply carries an error code, not a count: the transfer ends here.
    if (L.replyOrder == REPLY_ERROR)
        return;
    if (L.replyArg != 0)
        ReportPlausibility(" PARAMETER IN RAM DID NOT PASS PLAUSIBILITY CHECK AND WERE SET TO DEFAULT VALUE!");
    if (target == TARGET_EEPROM)
        SendPlainOrder(ORDER_STORE_EEPROM);
}

void GetParameters()
{
    liveData.getRequested = 0;
    const uint16_t target = parameterTransfer.transferTarget;
    if (target == TARGET_FILE) {
        LoadParameterFile();
        return;
    }
    if (target == TARGET_EEPROM) {
        if (UserInterfaceQuitting() || SendPlainOrder(ORDER_LOAD_EEPROM) != 1)
            return;
        if (L.replyArg != 0)
            ReportPlausibility(
                " PARAMETER FROM EEPROM DID NOT PASS PLAUSIBILITY CHECK AND WERE SET TO DEFAULT VALUE!");
    }
    // A read does not start once the program quits, after an EEPROM load neither:
    // nothing would show what it brings.
    if (UserInterfaceQuitting())
        return;
    // An error reply brings no parameter words: the record and the controls stay.
    if (SendPlainOrder(ORDER_READ_PARAMETERS) != 1)
        return;
    CopyReplyToTxWords();
    for (int i = 0; i < PARAMETER_COUNT; ++i)
        ParameterWord(currentParameters, i) = L.txWords[i];
    WriteParameterControls();
    UpdateParameterControls();
}

CTRL_CALLBACK(CBF_SelectRAM)
{
    if (!HandleHelp(event, __func__) && event == EVENT_VAL_CHANGED)
        SelectTarget(MAINP_RAM, TARGET_RAM);
    return 0;
}

CTRL_CALLBACK(CBF_SelectEEPROM)
{
    if (!HandleHelp(event, __func__) && event == EVENT_VAL_CHANGED)
        SelectTarget(MAINP_EEPROM, TARGET_EEPROM);
    return 0;
}

CTRL_CALLBACK(CBF_SelectFILE)
{
    if (!HandleHelp(event, __func__) && event == EVENT_VAL_CHANGED)
        SelectTarget(MAINP_FILE, TARGET_FILE);
    return 0;
}

CTRL_CALLBACK(CBF_ButtonSend)
{
    if (!HandleHelp(event, __func__) && event == EVENT_COMMIT)
        RunTransferCommand(&liveData.sendRequested, SendParameters);
    return 0;
}

CTRL_CALLBACK(CBF_ButtonGet)
{
    if (!HandleHelp(event, __func__) && event == EVENT_COMMIT)
        RunTransferCommand(&liveData.getRequested, GetParameters);
    return 0;
}
