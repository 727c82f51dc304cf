// The data recorder. Its runs are still to come; the callbacks show their help texts.
#include "scope_program/recorder.h"

#include "scope_program/help.h"

DataRecorder dataRecorder;

void ShowRecordModeControls()
{
}

void UpdateRecordTime()
{
}

HELP_ONLY_CALLBACK(CBF_ButtonSelRecFile)
HELP_ONLY_CALLBACK(CBF_ButtonStartRecord)
HELP_ONLY_CALLBACK(CBF_ButtonStopRecord)
HELP_ONLY_CALLBACK(CBF_ButtonStartTrigRec)
HELP_ONLY_CALLBACK(CBF_ButtonManualRecord)
HELP_ONLY_CALLBACK(CBF_EditSelectDataRec)
HELP_ONLY_CALLBACK(CBF_EditInterval)
HELP_ONLY_CALLBACK(CBF_EditRecVal)
HELP_ONLY_CALLBACK(CBF_DispRecordTime)
HELP_ONLY_CALLBACK(CBF_DispRecordedValues)
HELP_ONLY_CALLBACK(CBF_DispRemaining)
