// Printing the scope screen.
#pragma once

#include "scope_program/callbacks.h"

// Control of scopePage.
constexpr int SCOPE_PRINT = 14;

CTRL_CALLBACK(CBF_ButtonPrintScopeGraph);
