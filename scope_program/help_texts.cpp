// The help texts of the scope program, one per callback; a right click shows them in "INFO!".
#include "scope_program/help.h"

#include <cstring>

#include "platform/ui/ui.h"

namespace {

// Shared by the RAM, EEPROM and FILE selector entries, so one edit changes the help of all three
// buttons at once.
constexpr const char* kSelectorText = "Select source respectively the \ntarget for the parameter transfer.";
// Shared by the three close buttons of the scope panel, the graph panel and the offset page, which
// all lead back to the main panel.
constexpr const char* kClosePanelText = "Close PANEL and return to MAIN PANEL.";
// Shared by the plain and the triggered start-record buttons, which show the same help text.
constexpr const char* kStartRecordText = "Start data record.";

// Pairs a callback's name with the help text for its control. A lookup compares names as strings,
// so the name is the only link between a control and its text.
struct HelpEntry {
    // Must match, character for character and case-sensitively, the name that callers pass to
    // HandleHelp. That name is the callback's own `__func__`, so renaming a callback without
    // renaming its entry here silently leaves that control without help.
    const char* callback;
    // Shown as it stands in the popup. Each "\n" starts a new line there, and the blank lines come
    // from consecutive "\n".
    const char* text;
};

// Searched from the top with no end marker; the range-for takes the array's size from its
// declaration. Only the order of duplicate names matters, because the first match wins and a later
// entry with the same name is never shown. The grouping comments inside the table are for readers
// only and do not affect the lookup.
constexpr HelpEntry helpTexts[] = {
    // Main panel, tab control and parameter transfer
    {"CBF_TabMain1", "Select TAB-window."},
    {"CBF_ButtonSend",
     "All the parameters of the PC-User-Interface are transferred to the sensor or to a selectable file. \n"
     "The target of the parameter transfer is determined by the select button (RAM, EEPROM, FILE). \n"
     "\n"
     "Shortcut Key: F9."},
    {"CBF_ButtonGet",
     "Sensor or file parameters are transferred to the PC-User-Interface. \n"
     "The source of the parameter transfer is determined by the select button (RAM, EEPROM, FILE). \n"
     "\n"
     "Shortcut Key: F10."},
    {"CBF_SelectRAM", kSelectorText},
    {"CBF_SelectEEPROM", kSelectorText},
    {"CBF_SelectFILE", kSelectorText},
    // Live data
    {"CBF_ButtonGo", "Starts data transfer from sensor to PC. \n\nShortcut Key: F11."},
    {"CBF_ButtonStop", "Stops data transfer from sensor to PC. \n\nShortcut Key: F12."},
    {"CBF_DispRaw",
     "Displays the intensity of the raw signal \n"
     "currently arriving at the receiver (green line)."},
    {"CBF_DispRef", "Displays the reference value for \nswitching threshold calculation (blue line)."},
    {"CBF_DispTemp", "Displays actual temperature in the sensor. \nNot in °C !"},
    {"CBF_DispMaxMin", "Displays the maximum and minimum \ndetected value while IN0."},
    {"CBF_LedOut",
     "Displays the status of the output. \n"
     "Led OFF (black): Output is 0V. \n"
     "Led ON (orange): Output is +24V."},
    {"CBF_LedIn",
     "Displays the status of the input. \n"
     "Led OFF (black): Input is 0V. \n"
     "Led ON (orange): Input is +24V."},
    {"CBF_GraphANA0",
     "Displays the intensity of the raw signal currently arriving at the receiver (green line). \n"
     "\n"
     "Displays also the reference value for switching threshold calculation (blue dashed line), \n"
     "the switching threshold (red line) and the switching hysteresis (black dashed line) if\n"
     "DIGITAL OUTMOE is enable. \n"
     "\n"
     "Left mouse double click on the Y-AXIS starts an auto zoom. \n"
     "Left mouse click scales the Y-AXIS fix."},
    // Parameters
    {"CBF_SlidePower",
     "Select the intensity of the transmitter LED. \n"
     "0 = no intensity,  1000 = full intensity."},
    {"CBF_EditPmode",
     "Select the operating mode of the transmitter unit. \n"
     "\n"
     "STAT: \n"
     "Transmitter power is constantly kept at the POWER-SLIDER value. \n"
     "\n"
     "DYN : \n"
     "Transmitter power is dynamically tuned in accordance with the amount of radiation  \n"
     "which is is detected at the receiver. Sensor should not exceed the dynamic range. \n"
     "The dynamic range can be selected with DYN WIN LO and DYN WIN HI."},
    {"CBF_EditLedMode",
     "Select the LED operation mode. \n"
     "DC: Light source is permanant on. \n"
     "AC: Light source is modulated. \n"
     "OFF: Light source is off."},
    {"CBF_EditGain",
     "Select amplification stage of receicer. \n"
     "AMP1 is the lowest amplification. \n"
     "AMP8 is the highest amplification."},
    {"CBF_EditDynWinLoHi", "Select a window for dynamic regaluation \nif POWER MODE = DYNAMIC."},
    {"CBF_EditAverage",
     "Select the number of scanning values (measured values) \n"
     "over which the raw signal is averaged (meanvalue!)."},
    {"CBF_EditIntegral", "Select the number (0...250) of values \nover which the raw signal is integrated."},
    {"CBF_EditAnaOutmode", "Select the analog output signals."},
    {"CBF_EditAnaRange",
     "FULL: \n"
     "The full analog voltage or current output range lies within RAW = 0 and 4095. \n"
     "\n"
     "MIN-MAX when IN0: \n"
     "A minimum and a maximum RAW value is detected while IN0 is high. \n"
     "The full analog voltage or current output range lies within RAW = MIN and MAX."},
    {"CBF_EditAnaOut",
     "CONT:  \n"
     "Continuous analog output of RAW value.  \n"
     "\n"
     "RISING EDGE of IN1: \n"
     "The RAW value is output analog at a rising edge of IN1. \n"
     "The signal is frozen until the next rising edge of IN1."},
    {"CBF_EditDigOutmode",
     "Select how to set the digital output. \n"
     "DIRECT  : Output is HIGH (+24V), if the signal is within the tolerance. \n"
     "INVERSE : Output is LOW  (0V),   if the signal is within the tolerance."},
    {"CBF_EditHold",
     "Select the minimum pulse length \n"
     "when a digital output changes.\n"
     "Resolution is 0,1ms."},
    {"CBF_EditDeadTime",
     "During DEAD TIME the sensor doesn't update the outputs. \n"
     "The time between two switching events is valuated as 100%. \n"
     "The duration of the dead time is determined in percent between two switching events. \n"
     "Disable dead time mode with DEAD TIME = 0"},
    {"CBF_ButtonTeach", "Assign current RAW signal to TEACH VALUE. \nPush SEND to update sensor."},
    {"CBF_EditThresholdMode",
     "Select a treshold mode. \n"
     "\n"
     "LOW: Output changes when RAW signal (green line) goes lower than switching threshold (red Line) \n"
     "or higher than switching hysteresis (black dashed line). \n"
     "\n"
     "HI: Output changes when RAW signal (green line) goes higher than switching threshold (red Line) \n"
     "or lower than switching hysteresis (black dashed line). \n"
     "\n"
     "WIN: Output changes when RAW signal (green line) leaves switching threshold window (red Line) \n"
     "or returns into switching hysteresis window (black dashed line)."},
    {"CBF_EditThresholdTracing",
     "Select threshold tracing. \n"
     "\n"
     "OFF: Threshold tracing is disabled. \n"
     "\n"
     "ON TOL: The switching threshold (red line) is traced \n"
     "only while the signal is within the tolerance, \n"
     "delayed by TT UP and TT DOWN. \n"
     "\n"
     "ON CONT: The switching threshold (red line) is traced continuously, \n"
     "delayed by TT UP and TT DOWN as well."},
    {"CBF_EditThresholdTracingUP",
     "Select a time delay for \n"
     "threshold tracing Up. \n"
     "Range goes from 0 to 60000. \n"
     "Resolution is 100 Microseconds per step."},
    {"CBF_EditThresholdTracingDown",
     "Select a time delay for \n"
     "threshold tracing Down. \n"
     "Range goes from 0 to 60000. \n"
     "Resolution is 100 Microseconds per step."},
    {"CBF_EditTeachValue",
     "Teach value is reference value REF (blue dashed line) for \n"
     "switching threshold calculation when THRESHOLD TRACING = OFF. \n"
     "When THRESHOLD TRACING = ON. Reference REF (blue dashed line) is calculated automatically. \n"
     "\n"
     "If THRESHOLD MODE = LOW: \n"
     "Switching threshold = REF-TOLERANCE (red Line) \n"
     "Switching hysteresis = REF-TOLERANCE+HYSTERESIS (black dashed line) \n"
     "\n"
     "If THRESHOLD MODE = HI:  \n"
     "Switching threshold = REF+TOLERANCE (red Line) \n"
     "Switching hysteresis = REF+TOLERANCE-HYSTERESIS (black dashed line) \n"
     "\n"
     "If THRESHOLD MODE = WIN: \n"
     "Lower switching threshold = REF-TOLERANCE (red Line) \n"
     "Lower switching hysteresis = REF-TOLERANCE+HYSTERESIS (black dashed line) \n"
     "Upper switching threshold = REF+TOLERANCE (red Line) \n"
     "Upper switching hysteresis = REF+TOLERANCE-HYSTERESIS (black dashed line)"},
    {"CBF_EditTrshCalc",
     "Select threshold calculation. \n"
     "\n"
     "ABSOLUTE: Tolerance and Hysteresis \n"
     "are calculated absolute in digits. \n"
     "\n"
     "RELATIVE: Tolerance and Hysteresis \n"
     "are calculated relative (%) to REF."},
    {"CBF_EditTolerance", "Select a TOLERANCE for switching \nthreshold calculation (red line)."},
    {"CBF_EditHysteresis", "Select a HYSTERESIS for switching \nhysteresis calculation (black dashed line)."},
    {"CBF_EditExtTeach",
     "Select external teach mode.\n"
     "\n"
     "OFF: No external teach. \n"
     "\n"
     "DIRECT: REF is set to the current RAW signal when IN0 goes high.\n"
     "\n"
     "DYN1: The transmitter power is adjusted dynamically, when IN0 goes high. \n"
     "After the power is adjusted, the sensor works on static with this detected power value. \n"
     "REF ist set to the current RAW signal and is stored into the RAM of the sensor. \n"
     "NOTE! DYN is not available in combination with LED MODE=OFF. \n"
     "\n"
     "MAX: REF is set to the maximum detected RAW value while INO is high. \n"
     "\n"
     "MIN: REF is set to the minimum detected RAW value while INO is high. \n"
     "\n"
     "(MAX+MIN)/2: REF is set to the mean value of MAX and MIN when IN0 goes low. \n"
     "MAX and MIN values are detected while INO is high."},
    // Scope panel and scope page
    {"CBF_ButtonCloseSP", kClosePanelText},
    {"CBF_ButtonZoom11", "Zoom in: <Ctrl>+Left Mouse Button (drag to select).\nZoom out: Press ZOOM 1:1."},
    {"CBF_GraphScope",
     "Displays record results. \n"
     "Update display deltaX and deltaY by moving the cursors. \n"
     "Zoom in: <Ctrl>+Left Mouse Button (drag to select).\n"
     "Zoom out: Press ZOOM 1:1."},
    {"CBF_DispDeltaX",
     "Show delta X in [ms]. \n"
     "The calculation is based on the cycle time shown\n"
     "in the display [ms] and the value of ScanRate."},
    {"CBF_DispDeltaY", "Show delta Y in [digit] and [V]."},
    {"CBF_ButtonGetCycleTime",
     "Get cycle time from sensor. \n"
     "Don't interrupt the sensor for 8 seconds \n"
     "then press the button."},
    {"CBF_ButtonScan", "Start data recording and display the result in the graph."},
    {"CBF_ButtonBreakScan", "Break data recording."},
    {"CBF_ButtonPrintScopeGraph", "Print settings,scope graph and comment."},
    {"CBF_EditTriggerMode",
     "Select trigger mode! \n"
     "SINGLE SHOT: Data recording starts after pushing SCAN. \n"
     "RISING EDGE: Data recording starts when RAW goes higher than TRIGGER LEVEL. \n"
     "FALLING EDGE: Data recording starts when RAW goes lower than TRIGGER LEVEL."},
    {"CBF_EditPreTrigVal", "Number of recorded values \nwhich are stored before trigger occured."},
    {"CBF_EditTriggerLevel", "Record starts when RAW passes TRIGGER LEVEL."},
    {"CBF_EditScanRate", "Record a value every SCAN RATE scan."},
    {"CBF_DispScanFreq",
     "Sensor scanfrequency. \n"
     "Don't interrupt the sensor for 8 seconds \n"
     "then press the button."},
    // Recorder and graph panel
    {"CBF_ButtonSelRecFile", "Select a record file for data save."},
    {"CBF_DispRecFile", "Shows the path of the record file."},
    {"CBF_ButtonStartRecord", kStartRecordText},
    {"CBF_ButtonStartTrigRec", kStartRecordText},
    {"CBF_ButtonStopRecord", "Stop data record."},
    {"CBF_ButtonManualRecord", "Record one frame manually \nand append to existing file."},
    {"CBF_EditSelectDataRec", "Select how to record data frame."},
    {"CBF_EditInterval", "Choose a interval in secondes for recording. \nMinimum interval is 0,25 second."},
    {"CBF_EditRecVal", "Choose how many data frames should be recorded."},
    {"CBF_DispRecordTime", "Displays the time for recording \nwhen all VALUES will be recorded."},
    {"CBF_DispRecordedValues", "Displays how many values are already recorded."},
    {"CBF_DispRemaining", "Displays how many values remain to be recorded."},
    {"CBF_ButtonShowGraph", "Switch to a graphical display for each signal."},
    {"CBF_ButtonCloseGP", kClosePanelText},
    {"CBF_EditSignal", "Select Signal to be displayed in the graph."},
    {"CBF_PanelGraphGraph", "Displays the signals selected with SIGNAL."},
    // Offset page
    {"CBF_ButtonCloseOffsetCompensation", kClosePanelText},
    {"CBF_ButtonSendOffset", "Send offset value to the EEPROM of the sensor."},
    {"CBF_ButtonGetOffset", "Read offset value and setting time factor from sensor."},
    {"CBF_ButtonCalcOffset", "Start offset calculation."},
    {"CBF_EditRawOffset", "Edit box for the offset value."},
    {"CBF_DispRawOffset", "Displays the calculated offset values."},
    {"CBF_EditSettingTimeFactor",
     "Edit box for a setting time factor in AC MODE. \n"
     "Default value is 1,0.\n"
     "Select 2,5 for IR sensors."},
    {"CBF_ButtonSendSettingTimeFactor", "Send setting time factor to the EEPROM of the sensor."},
    // Communication page
    {"CBF_ButtonTryToConnect", "Try to connect sensor."},
    {"CBF_ButtonAccept", "Accept settings for communication \nand switch to parapanel."},
    {"CBF_ButtonChangeBaudrate",
     "Save selected Baudrate to sensor. \n"
     "\n"
     "Confirm new baudrate with EEPROM and SEND."},
    {"CBF_ButtonGenHwInfoFile",
     "Save Hardware Initial File to disk. \n"
     "Send this file to your supplier for assistance."},
    {"CBF_EditCommunicationProtocol", "Select RS232 or TCP/IP Interface."},
    {"CBF_EditSelectComPort", "Select a serial COM-PORT."},
    {"CBF_EditSelectBaudrate",
     "Select the Baudrate for data transfer. \n"
     "\n"
     "Attention! Sensor and user surface \n"
     "must work with the same Baudrate."},
    {"CBF_StringIpAdress", "Select a Server by name or IP address."},
    {"CBF_StringPortNumber", "Select a port number."},
    {"CBF_EditID",
     "Insert sensor identification. \n"
     "This ID will be displayed in some panels of the software."},
};

} // namespace

// Returns the text of the first entry whose name equals `callbackName`, or nullptr when no entry
// has that name. `callbackName` must point to a NUL-terminated string, since `strcmp` is given it
// directly. The callers in this program pass `__func__`, which always is one.
const char* HelpText(const char* callbackName)
{
    // A linear scan with one `strcmp` per entry. It runs once per right click, not per frame, so
    // the table's size does not affect the live data loop.
    for (const HelpEntry& e : helpTexts)
        if (std::strcmp(e.callback, callbackName) == 0)
            return e.text;
    // A name with no entry ends here. HandleHelp then shows nothing but still reports the click as
    // handled.
    return nullptr;
}

// Returns true for every right click, whether or not a text was found, and false for every other
// event. Callbacks begin with `if (HandleHelp(event, __func__) || event != EVENT_COMMIT) return
// 0;`, so a right click never triggers the control's action. For example, a right click on GO
// returns true here and CBF_ButtonGo returns before dimming any button or starting the loop. A
// commit on GO returns false here, so the callback goes on to run the data transfer.
bool HandleHelp(int event, const char* callbackName)
{
    // Only the single right click counts. A right double click is another event and passes through
    // as false, which the access-code decoration uses to open its popup without showing help.
    if (event != EVENT_RIGHT_CLICK)
        return false;
    // The popup's title is always "INFO!". The text pointer comes from the table, which lives for
    // the whole run, so it stays valid for as long as the popup needs it.
    if (const char* text = HelpText(callbackName))
        MessagePopup("INFO!", text);
    // True even when no text exists. A right click on a control whose callback has no entry is
    // consumed and does nothing, rather than falling through to the control's own handling.
    return true;
}
