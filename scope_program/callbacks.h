// The callbacks' signatures and the table of every callback the resource file names.
#pragma once

#include "platform/ui/ui.h"

// CTRL_CALLBACK expands to a bare declarator. A following semicolon makes it a declaration, as in
// the headers, and a following body makes it a definition, so every control callback gets the same
// six parameters. The [[maybe_unused]] marks keep bodies that ignore most of their arguments free
// of warnings.
#define CTRL_CALLBACK(name)                                                                          \
    int name([[maybe_unused]] int panel, [[maybe_unused]] int control, [[maybe_unused]] int event,     \
             [[maybe_unused]] void* callbackData, [[maybe_unused]] int eventData1,                     \
             [[maybe_unused]] int eventData2)
// PANEL_CALLBACK gives the same shape for panel callbacks, with five parameters and no control
// argument.
#define PANEL_CALLBACK(name)                                                                         \
    int name([[maybe_unused]] int panel, [[maybe_unused]] int event, [[maybe_unused]] void* callbackData, \
             [[maybe_unused]] int eventData1, [[maybe_unused]] int eventData2)

const CallbackTable& ScopeCallbackTable();
