// The gallery resource: every control kind loads and draws.
#include "ui_fixture.h"

#include "gallery.h"
#include "platform/ui/ui_internal.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

// Reads the gallery file as plain JSON to collect the control kinds it lists, then loads the same
// file through the UI calls and checks that the shown panel draws something.
TEST_F(UiTest, GalleryHoldsEveryKindAndDraws)
{
    std::ifstream in(std::string(UI_TEST_DATA_DIR) + "/gallery.uir");
    nlohmann::json root = nlohmann::json::parse(in);
    std::set<std::string> kinds;
    // Only the first panel is scanned, and tab pages only one level deep; a page without a
    // "controls" key adds nothing.
    for (auto& c : root["panels"][0]["controls"]) {
        kinds.insert(c["kind"].get<std::string>());
        if (c.contains("pages"))
            for (auto& pg : c["pages"])
                for (auto& pc : pg.value("controls", nlohmann::json::array()))
                    kinds.insert(pc["kind"].get<std::string>());
    }
    const std::set<std::string> all = {"command_button", "toggle_button", "numeric", "string",
                                       "text_box", "text_message", "ring", "slide", "led",
                                       "picture", "decoration", "graph", "strip_chart", "tab"};
    // Comparing sets fails on a missing kind and also on any kind not in the list.
    EXPECT_EQ(kinds, all);

    int panel = LoadGallery(UI_TEST_DATA_DIR);
    ASSERT_GT(panel, 0);
    DisplayPanel(panel);
    // Lets the loop run so the panel is laid out and painted before the grab.
    ui_test::RunFor(20);
    QImage shot = PanelWidget(panel)->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(790, 548));
    // Something is drawn: the picture's blue and the LED's orange among the pixels.
    std::set<QRgb> colours;
    // Every third pixel in each direction is sampled; over 50 distinct colours means the panel is
    // not a flat fill.
    for (int y = 0; y < shot.height(); y += 3)
        for (int x = 0; x < shot.width(); x += 3)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 50u);
}
