// The table of every callback the resource file may name: LoadPanel binds them by name.
#include "scope_program/callbacks.h"

#include "scope_program/comm_page.h"
#include "scope_program/live_data.h"
#include "scope_program/offset.h"
#include "scope_program/parameters.h"
#include "scope_program/printing.h"
#include "scope_program/record_file.h"
#include "scope_program/recorder.h"
#include "scope_program/scan.h"
#include "scope_program/startup.h"
#include "scope_program/transfer.h"

// Stringizing the argument makes each entry pair a text with the function of the same spelling:
// CALLBACK_ENTRY(CBF_ButtonGo) expands to {"CBF_ButtonGo", CBF_ButtonGo}. The text and the
// function therefore cannot disagree, and the text is exactly the identifier, odd spellings such
// as CBF_StringIpAdress included. The macro stays defined to the end of this file.
#define CALLBACK_ENTRY(name) {#name, name}

// Each call returns a reference to the same table. Callers may keep that reference, because the
// table is a function-local static: it is built on the first call and lives until the program
// ends. C++ also guarantees that this first initialisation runs only once, even if two threads
// call at the same moment.
const CallbackTable& ScopeCallbackTable()
{
    // The table is built from two brace lists. The first list holds the control callbacks declared
    // with CTRL_CALLBACK in the page headers included above, for example all eleven from
    // comm_page.h. The second list holds the five remaining callbacks. An entry can only compile
    // when its function has a signature that fits the element type of its list. A callback
    // declared in a header but left out here has no name under which the table offers it.
    static const CallbackTable table{
        {
            CALLBACK_ENTRY(CBF_EditCommunicationProtocol),
            CALLBACK_ENTRY(CBF_EditSelectComPort),
            CALLBACK_ENTRY(CBF_EditSelectBaudrate),
            CALLBACK_ENTRY(CBF_StringIpAdress),
            CALLBACK_ENTRY(CBF_StringPortNumber),
            CALLBACK_ENTRY(CBF_ButtonTryToConnect),
            CALLBACK_ENTRY(CBF_ButtonAccept),
            CALLBACK_ENTRY(CBF_ButtonChangeBaudrate),
            CALLBACK_ENTRY(CBF_ButtonGenHwInfoFile),
            CALLBACK_ENTRY(CBF_EditID),
            CALLBACK_ENTRY(CBF_DispStatus),
            CALLBACK_ENTRY(CBF_ButtonGo),
            CALLBACK_ENTRY(CBF_ButtonStop),
            CALLBACK_ENTRY(CBF_GraphANA0),
            CALLBACK_ENTRY(CBF_DispRaw),
            CALLBACK_ENTRY(CBF_DispRef),
            CALLBACK_ENTRY(CBF_DispTemp),
            CALLBACK_ENTRY(CBF_DispMaxMin),
            CALLBACK_ENTRY(CBF_LedOut),
            CALLBACK_ENTRY(CBF_LedIn),
            CALLBACK_ENTRY(CBF_DecoPara1),
            CALLBACK_ENTRY(CBF_StringEnterPW),
            CALLBACK_ENTRY(CBF_ButtonCloseOffsetCompensation),
            CALLBACK_ENTRY(CBF_ButtonGetOffset),
            CALLBACK_ENTRY(CBF_ButtonCalcOffset),
            CALLBACK_ENTRY(CBF_ButtonSendOffset),
            CALLBACK_ENTRY(CBF_ButtonSendSettingTimeFactor),
            CALLBACK_ENTRY(CBF_EditRawOffset),
            CALLBACK_ENTRY(CBF_DispRawOffset),
            CALLBACK_ENTRY(CBF_EditSettingTimeFactor),
            CALLBACK_ENTRY(CBF_SlidePower),
            CALLBACK_ENTRY(CBF_EditPmode),
            CALLBACK_ENTRY(CBF_EditLedMode),
            CALLBACK_ENTRY(CBF_EditGain),
            CALLBACK_ENTRY(CBF_EditDynWinLoHi),
            CALLBACK_ENTRY(CBF_EditAverage),
            CALLBACK_ENTRY(CBF_EditIntegral),
            CALLBACK_ENTRY(CBF_EditAnaOutmode),
            CALLBACK_ENTRY(CBF_EditAnaRange),
            CALLBACK_ENTRY(CBF_EditAnaOut),
            CALLBACK_ENTRY(CBF_EditDigOutmode),
            CALLBACK_ENTRY(CBF_EditHold),
            CALLBACK_ENTRY(CBF_EditDeadTime),
            CALLBACK_ENTRY(CBF_EditThresholdMode),
            CALLBACK_ENTRY(CBF_EditThresholdTracing),
            CALLBACK_ENTRY(CBF_EditThresholdTracingUP),
            CALLBACK_ENTRY(CBF_EditThresholdTracingDown),
            CALLBACK_ENTRY(CBF_EditTeachValue),
            CALLBACK_ENTRY(CBF_EditTrshCalc),
            CALLBACK_ENTRY(CBF_EditTolerance),
            CALLBACK_ENTRY(CBF_EditHysteresis),
            CALLBACK_ENTRY(CBF_EditExtTeach),
            CALLBACK_ENTRY(CBF_ButtonTeach),
            CALLBACK_ENTRY(CBF_ButtonPrintScopeGraph),
            CALLBACK_ENTRY(CBF_EditSignal),
            CALLBACK_ENTRY(CBF_PanelGraphGraph),
            CALLBACK_ENTRY(CBF_DispRecFile),
            CALLBACK_ENTRY(CBF_ButtonSelRecFile),
            CALLBACK_ENTRY(CBF_ButtonStartRecord),
            CALLBACK_ENTRY(CBF_ButtonStopRecord),
            CALLBACK_ENTRY(CBF_ButtonStartTrigRec),
            CALLBACK_ENTRY(CBF_ButtonManualRecord),
            CALLBACK_ENTRY(CBF_EditSelectDataRec),
            CALLBACK_ENTRY(CBF_EditInterval),
            CALLBACK_ENTRY(CBF_EditRecVal),
            CALLBACK_ENTRY(CBF_DispRecordTime),
            CALLBACK_ENTRY(CBF_DispRecordedValues),
            CALLBACK_ENTRY(CBF_DispRemaining),
            CALLBACK_ENTRY(CBF_ButtonGetCycleTime),
            CALLBACK_ENTRY(CBF_ButtonScan),
            CALLBACK_ENTRY(CBF_ButtonBreakScan),
            CALLBACK_ENTRY(CBF_ButtonZoom11),
            CALLBACK_ENTRY(CBF_GraphScope),
            CALLBACK_ENTRY(CBF_EditTriggerMode),
            CALLBACK_ENTRY(CBF_EditPreTrigVal),
            CALLBACK_ENTRY(CBF_EditTriggerLevel),
            CALLBACK_ENTRY(CBF_EditScanRate),
            CALLBACK_ENTRY(CBF_EditScopeComment),
            CALLBACK_ENTRY(CBF_DispScanFreq),
            CALLBACK_ENTRY(CBF_DispDeltaX),
            CALLBACK_ENTRY(CBF_DispDeltaY),
            CALLBACK_ENTRY(CBF_TabMain1),
            CALLBACK_ENTRY(CBF_ButtonShowGraph),
            CALLBACK_ENTRY(CBF_ButtonCloseGP),
            CALLBACK_ENTRY(CBF_ButtonCloseSP),
            CALLBACK_ENTRY(CBF_SelectRAM),
            CALLBACK_ENTRY(CBF_SelectEEPROM),
            CALLBACK_ENTRY(CBF_SelectFILE),
            CALLBACK_ENTRY(CBF_ButtonSend),
            CALLBACK_ENTRY(CBF_ButtonGet),
        },
        {
            CALLBACK_ENTRY(CBF_PASSWORDP),
            CALLBACK_ENTRY(CBF_MAINP),
            CALLBACK_ENTRY(CBF_DATAP),
            CALLBACK_ENTRY(CBF_GRAPHP),
            CALLBACK_ENTRY(CBF_SCOPEP),
        },
    };
    // The reference stays valid for the whole run, since it points at the static table.
    return table;
}
