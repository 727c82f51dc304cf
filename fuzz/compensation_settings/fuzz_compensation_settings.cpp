// "PanelSettings.cfg" of the compensation program read as at start (window, data and
// equation files, server history, POTENCY, then the link's "COMMUNICATION SETTINGS"
// and the protocol's controls) and written as on closing. After one round has put
// the file into the program's own form, a further round writes the same bytes.
//
// The main panel stays hidden and no events are processed, so a window geometry
// from the file is set but never drawn.
#include <cstddef>
#include <cstdint>

#include "compensation_program/compensation.h"
#include "compensation_program/panel_settings.h"
#include "compensation_program/startup.h"
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/program_start.h"
#include "platform/ui/test_driver.h"
#include "platform/ui/ui.h"
#include "sensor_link/link.h"

namespace {

void Round()
{
    Combo_DeleteComboItem(panels.interfacePanel, INTERFACEP_SERVER, 0, -1);
    LoadPanelSettings();
    HidePanel(panels.mainPanel);
    LoadComSettings();
    ShowProtocolControls();
    SavePanelSettings(SettingsSave::AtEnd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (fuzz::StartCompensationProgram(), true);
    (void)started;
    fuzz::CheckRoundsAgree(paths.panelSettingsPath, data, size, Round);
    ui_test::ClearPopups();
    return 0;
}
