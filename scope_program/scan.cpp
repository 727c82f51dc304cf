// The scope scan and the cycle time. The scan, its cursors and the cycle time are
// still to come; the callbacks show their help texts.
#include "scope_program/scan.h"

#include "platform/ui/ui.h"
#include "scope_program/help.h"

ScopeScan scopeScan;

HELP_ONLY_CALLBACK(CBF_ButtonGetCycleTime)
HELP_ONLY_CALLBACK(CBF_ButtonScan)
HELP_ONLY_CALLBACK(CBF_ButtonBreakScan)
HELP_ONLY_CALLBACK(CBF_ButtonZoom11)
HELP_ONLY_CALLBACK(CBF_GraphScope)
HELP_ONLY_CALLBACK(CBF_EditTriggerMode)
HELP_ONLY_CALLBACK(CBF_EditPreTrigVal)
HELP_ONLY_CALLBACK(CBF_EditTriggerLevel)
HELP_ONLY_CALLBACK(CBF_EditScanRate)
HELP_ONLY_CALLBACK(CBF_DispScanFreq)
HELP_ONLY_CALLBACK(CBF_DispDeltaX)
HELP_ONLY_CALLBACK(CBF_DispDeltaY)

// The comment box has no help text; a right double-click empties it.
CTRL_CALLBACK(CBF_EditScopeComment)
{
    if (event == EVENT_RIGHT_DOUBLE_CLICK)
        ResetTextBox(panel, control, "");
    return 0;
}
