// "LogoSettings.ini" read by the scope program's LoadLogo onto a freshly loaded main
// panel: the frame colour, the logo's place and up to five info texts. The panel is
// the resource's main panel with only the two controls LoadLogo touches, so a load
// costs little.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz/support/fuzz_support.h"
#include "platform/ui/test_driver.h"
#include "platform/ui/ui.h"
#include "scope_program/callbacks.h"
#include "scope_program/logo.h"
#include "scope_program/startup.h"

namespace {

constexpr const char* kLogoPanelFile = "LogoPanel.uir";

void WriteLogoPanel()
{
    fuzz::CopyResource(RESOURCE_FILE);
    nlohmann::json root = nlohmann::json::parse(fuzz::ReadFile(fuzz::InProgramDir(RESOURCE_FILE)));
    nlohmann::json kept = nlohmann::json::array();
    for (nlohmann::json& panel : root["panels"]) {
        if (panel["id"] != MAINP)
            continue;
        nlohmann::json controls = nlohmann::json::array();
        for (const nlohmann::json& c : panel["controls"])
            if (c["id"] == MAINP_LOGO || c["id"] == MAINP_LOGO_FRAME)
                controls.push_back(c);
        fuzz::Check(controls.size() == 2, "the resource's main panel holds the logo and its frame");
        panel["controls"] = controls;
        kept.push_back(panel);
    }
    root["panels"] = kept;
    fuzz::WriteFile(fuzz::InProgramDir(kLogoPanelFile), root.dump());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        fuzz::UseOffscreenPlatform();
        WriteLogoPanel();
        fuzz::Check(InitRunTime(0, nullptr, ScopeCallbackTable()) == 1, "the run-time starts");
        ui_test::Enable();
        return true;
    }();
    (void)started;
    fuzz::WriteFile(fuzz::InProgramDir(LOGO_SETTINGS_FILE_NAME), data, size);
    // Each run adds its info texts to the panel: every input gets a panel of its own.
    panels.mainPanel = LoadPanel(0, kLogoPanelFile, MAINP);
    fuzz::Check(panels.mainPanel > 0, "the main panel loads");
    LoadLogo();
    // Discarded widgets go on the next event processing; Reset gives them that.
    DiscardPanel(panels.mainPanel);
    ui_test::Reset();
    return 0;
}
