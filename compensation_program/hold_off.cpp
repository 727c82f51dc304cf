/*
 * Dims controls for the length of a sensor exchange and then restores them. Hold records each
 * control's current dimmed state before dimming it. Release walks the records backwards, so a
 * control held twice ends with the state it had before the first hold. The two helpers pick the
 * control sets for a transfer and for a connection attempt.
 */
#include "compensation_program/hold_off.h"

#include "compensation_program/startup.h"

void ControlHoldOff::Hold(int panel, int control)
{
    int dimmed = 0;
    // A control whose attribute cannot be read is neither recorded nor dimmed, so Release never
    // touches it.
    if (GetCtrlAttribute(panel, control, ATTR_DIMMED, &dimmed) < 0)
        return;
    held_.push_back({panel, control, dimmed});
    SetCtrlAttribute(panel, control, ATTR_DIMMED, 1);
}

void ControlHoldOff::Release()
{
    for (auto it = held_.rbegin(); it != held_.rend(); ++it)
        SetCtrlAttribute(it->panel, it->control, ATTR_DIMMED, it->wasDimmed);
    held_.clear();
}

void HoldTransferControls(ControlHoldOff& hold)
{
    const int mainControls[] = {MAINP_SEND,       MAINP_CALC_CORRECTION, MAINP_CALC_CURVES,
                                MAINP_LOAD_DATA,  MAINP_GET_EQUATION,    MAINP_RESET_COEFF,
                                MAINP_REF_TEMPERATURE, MAINP_SENSOR_TYPE, MAINP_CONNECT};
    for (int control : mainControls)
        hold.Hold(panels.mainPanel, control);
    for (int ch = 0; ch < CHANNEL_COUNT_MAX; ++ch)
        hold.Hold(panels.dataPages[ch], PAGE_POTENCY);
    hold.Hold(panels.interfacePanel, INTERFACEP_TRY_TO_CONNECT);
}

void HoldConnectControls(ControlHoldOff& hold)
{
    hold.Hold(panels.mainPanel, MAINP_SEND);
    hold.Hold(panels.interfacePanel, INTERFACEP_TRY_TO_CONNECT);
}
