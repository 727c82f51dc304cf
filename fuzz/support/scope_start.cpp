/*
 * Starts the scope program once in-process: offscreen platform, resource file and COM1 mapping in
 * the program directory. Then the run-time with the scope callbacks, ScopeStart, and the driver's
 * popups cleared.
 */
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/program_start.h"

#include "platform/ui/test_driver.h"
#include "platform/ui/ui.h"
#include "scope_program/callbacks.h"
#include "scope_program/startup.h"

namespace fuzz {

void StartScopeProgram()
{
    UseOffscreenPlatform();
    CopyResource(RESOURCE_FILE);
    MapComPortsAway();
    Check(InitRunTime(0, nullptr, ScopeCallbackTable()) == 1, "the run-time starts");
    ui_test::Enable(); // popups are answered from the driver's queues, never shown
    Check(ScopeStart(0, nullptr) == 0, "the scope program starts");
    ui_test::ClearPopups();
}

} // namespace fuzz
