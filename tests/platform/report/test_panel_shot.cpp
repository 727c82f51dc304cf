// The screen shot of a panel loaded from a resource file, with its child panel.
#include "platform/report/report.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_internal.h"
#include "platform/utility/utility.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QWidget>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The test runs the whole chain from a resource file to a saved bitmap and reads the file back
// with QImage, so the picture can be compared with the live widgets it came from.
TEST(PanelScreenShot, FullPanelWithChildAsBitmapOfItsSize)
{
    // InitRunTime keeps argv beyond the call, so the name and the null-terminated list live in
    // static storage.
    static char name[] = "test_report";
    static char* argv[] = {name, nullptr};
    ASSERT_EQ(InitRunTime(1, argv, CallbackTable{}), 1);
    SetProjectDirOverride(REPORT_TEST_DATA_DIR);
    const int main = LoadPanel(0, "shot_panels.uir", 1);
    ASSERT_GT(main, 0);
    const int child = LoadPanel(main, "shot_panels.uir", 2);
    ASSERT_GT(child, 0);
    // Placing the child at 100 and 150 keeps it well away from the bottom-left corner sampled
    // below, so the two pixel checks can tell child from parent.
    SetPanelPos(child, 100, 150);
    DisplayPanel(main);
    DisplayPanel(child);
    // Pending events are processed so both panels are laid out and shown before the shot is taken.
    ProcessSystemEvents();

    const fs::path dir = fs::temp_directory_path() / ("lumora-shot-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path bmp = dir / "ScopeScreenshot.bmp";
    // With -1 for the rect's height and width and for both limits, the whole panel is saved
    // unscaled, which the size comparison relies on.
    ASSERT_EQ(SavePanelDisplayToFile(main, VAL_FULL_PANEL, MakeRect(0, 0, -1, -1), -1, -1,
                                     bmp.c_str()),
              0);
    QImage img;
    ASSERT_TRUE(img.load(QString::fromStdString(bmp.string()), "BMP"));
    const QWidget* w = PanelWidget(main);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(img.size(), w->size());
    // The child panel shows where it stands on its parent.
    const QWidget* c = PanelWidget(child);
    ASSERT_NE(c, nullptr);
    const QPoint centre = c->mapTo(w, c->rect().center());
    EXPECT_EQ(img.pixelColor(centre), QColor(0xFF, 0x00, 0x00));
    EXPECT_NE(img.pixelColor(5, w->height() - 5), QColor(0xFF, 0x00, 0x00));

    // main + 1000 is a handle no panel has, so the save is refused with a negative result.
    EXPECT_LT(SavePanelDisplayToFile(main + 1000, VAL_FULL_PANEL, MakeRect(0, 0, -1, -1), -1, -1,
                                     bmp.c_str()),
              0);
    DiscardPanel(main);
    SetProjectDirOverride(nullptr);
    fs::remove_all(dir);
}

} // namespace
