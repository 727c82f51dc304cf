// "PanelSettings.cfg" of the scope program read as at start (window, directories,
// server history, then the link's "COMMUNICATION SETTINGS" and the protocol's
// controls) and written as on closing. After one round has put the file into the
// program's own form, a further round writes the same bytes.
//
// The main panel stays hidden and no events are processed, so a window geometry
// from the file is set but never drawn.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/program_start.h"
#include "platform/ui/test_driver.h"
#include "platform/ui/ui.h"
#include "scope_program/comm_page.h"
#include "scope_program/panel_settings.h"
#include "scope_program/startup.h"
#include "sensor_link/link.h"

namespace {

std::string Round()
{
    Combo_DeleteComboItem(panels.commPage, COMM_SERVER, 0, -1);
    LoadPanelSettings();
    HidePanel(panels.mainPanel);
    LoadComSettings();
    ShowProtocolControls();
    SavePanelSettings();
    return fuzz::ReadFile(panels.panelSettingsPath);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (fuzz::StartScopeProgram(), true);
    (void)started;
    fuzz::WriteFile(panels.panelSettingsPath, data, size);
    Round();
    const std::string normal = Round();
    const std::string again = Round();
    if (again != normal) {
        std::fprintf(stderr, "written:\n%s\nthen:\n%s\n", normal.c_str(), again.c_str());
        fuzz::Check(false, "a settings file the program wrote reads back as it was");
    }
    ui_test::ClearPopups();
    return 0;
}
