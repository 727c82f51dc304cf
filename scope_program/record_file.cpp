// The record file and the signal graphs. Still to come; the callbacks show their help texts.
#include "scope_program/record_file.h"

#include "scope_program/help.h"

HELP_ONLY_CALLBACK(CBF_EditSignal)
HELP_ONLY_CALLBACK(CBF_PanelGraphGraph)
HELP_ONLY_CALLBACK(CBF_DispRecFile)
