// The help texts of the controls: one table from callback name to text.
#pragma once

#include "scope_program/callbacks.h"

// The text of a callback, or nullptr when it has none.
const char* HelpText(const char* callbackName);
// On a right click shows the callback's text in "INFO!"; answers whether it was one.
bool HandleHelp(int event, const char* callbackName);

// A control callback whose only behaviour is its help text.
#define HELP_ONLY_CALLBACK(name)   \
    CTRL_CALLBACK(name)            \
    {                              \
        HandleHelp(event, #name);  \
        return 0;                  \
    }
