// Printing the scope screen. Still to come; the button shows its help text.
#include "scope_program/printing.h"

#include "scope_program/help.h"

HELP_ONLY_CALLBACK(CBF_ButtonPrintScopeGraph)
