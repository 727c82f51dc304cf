#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/program_start.h"

#include "compensation_program/startup.h"
#include "platform/ui/test_driver.h"
#include "platform/ui/ui.h"

namespace fuzz {

void StartCompensationProgram()
{
    UseOffscreenPlatform();
    CopyResource(RESOURCE_FILE);
    MapComPortsAway();
    Check(InitRunTime(0, nullptr, KelvarCallbackTable()) == 1, "the run-time starts");
    ui_test::Enable(); // popups are answered from the driver's queues, never shown
    Check(StartProgram(0, nullptr) == 0, "the compensation program starts");
    ui_test::ClearPopups();
}

} // namespace fuzz
