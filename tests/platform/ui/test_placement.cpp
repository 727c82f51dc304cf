// Popups open centred on the window they belong to, wholly on its screen with their
// frames, and wide enough for their titles.
#include "ui_fixture.h"

#include "platform/ui/placement.h"
#include "platform/ui/ui_internal.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

using ui_impl::CentredOnParent;
using ui_impl::WidthForTitle;

// Each row gives the parent's rectangle, the popup frame's size, the usable area and the frame's
// expected top-left. For "parent past the right edge" the parent spans x 700..1300, so its centre
// is x 1000. Centring a 200-wide frame gives 900, but the area ends at 1000, so x is pulled back
// to 1000 - 200 = 800, and y stays at 300 - 50 = 250.
TEST(PlacementTest, CentredOnTheParentAndKeptInTheArea)
{
    const QRect screen(0, 0, 1000, 700);
    const QSize popup(200, 100);
    struct Row {
        const char* what;
        QRect parent;
        QSize frame;
        QRect area;
        QPoint at;
    };
    // A frame larger than the area is pinned to the area's top-left. On the second screen the area
    // runs from (1000, 30) to (1800, 600), so the centred (1900, 650) is pulled back to (1600,
    // 500).
    const Row rows[] = {
        {"room all round", {100, 100, 600, 400}, popup, screen, {300, 250}},
        {"parent past the right edge", {700, 100, 600, 400}, popup, screen, {800, 250}},
        {"parent in the bottom-right corner", {800, 500, 600, 400}, popup, screen, {800, 600}},
        {"parent past the top-left", {-500, -300, 600, 400}, popup, screen, {0, 0}},
        {"popup larger than the area keeps its title bar in", {800, 500, 600, 400}, {1200, 800},
         screen, {0, 0}},
        {"second screen with a panel on top", {1700, 500, 600, 400}, popup, {1000, 30, 800, 570},
         {1600, 500}},
        {"no parent: centred on the area", {}, popup, screen, {400, 300}},
        {"parent far out, placed from a file", {16000000, 16000000, 600, 400}, popup, screen,
         {800, 600}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const QPoint at = CentredOnParent(r.parent, r.frame, r.area);
        EXPECT_EQ(at, r.at);
        // Containment is only checked when the frame fits; an oversized frame cannot be contained,
        // so its row checks only the pinned top-left.
        if (r.frame.width() <= r.area.width() && r.frame.height() <= r.area.height()) {
            EXPECT_TRUE(r.area.contains(QRect(at, r.frame)));
        }
    }
}

// Holds two panels loaded from the test resource and the primary screen's available geometry, the
// area every popup frame must stay inside.
class PlacementUiTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        main = Load(0, 1);
        popup = Load(0, 3);
        ASSERT_GT(main, 0);
        ASSERT_GT(popup, 0);
        area = QGuiApplication::primaryScreen()->availableGeometry();
    }
    // Shows the main panel with its frame's top-left at (x, y).
    void ShowMainAt(int x, int y)
    {
        QWidget* w = PanelWidget(main);
        DisplayPanel(main);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        w->move(x, y);
        // Stops the row if the window manager refuses the move, because the popup is judged
        // against where the main window really sits.
        ASSERT_EQ(w->frameGeometry().topLeft(), QPoint(x, y));
    }
    int main = 0;
    int popup = 0;
    QRect area;
};

TEST_F(PlacementUiTest, AnInstalledPopupStaysOnTheScreen)
{
    QWidget* mainWindow = PanelWidget(main);
    QWidget* popupWindow = PanelWidget(popup);
    struct Row {
        const char* what;
        QPoint mainAt; // from the area's bottom-right corner when bottomRight
        bool bottomRight;
        bool centred;
    };
    const Row rows[] = {
        {"room all round", {area.left() + 50, area.top() + 50}, false, true},
        {"main panel in the bottom-right corner", {-150, -100}, true, false},
        {"main panel past the top-left", {area.left() - 500, area.top() - 350}, false, false},
        {"main panel again in the corner", {-60, -40}, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Corner rows count from just past the area's last pixel. With an area of 0,0 and
        // 1920x1080, bottomRight() is (1919, 1079); adding (1, 1) and (-150, -100) puts the main
        // frame at (1770, 980), mostly off screen.
        const QPoint at = r.bottomRight ? area.bottomRight() + QPoint(1, 1) + r.mainAt : r.mainAt;
        ShowMainAt(at.x(), at.y());
        ASSERT_EQ(InstallPopup(popup), 0);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popupWindow));
        const QRect frame = popupWindow->frameGeometry();
        EXPECT_TRUE(area.contains(frame))
            << "popup frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
            << frame.height() << " outside the screen's " << area.width() << "x" << area.height();
        if (r.centred) {
            // Only the roomy row can be centred; a Manhattan length of 2 allows about a pixel of
            // difference on each axis.
            const QPoint offset = frame.center() - mainWindow->frameGeometry().center();
            EXPECT_LE(offset.manhattanLength(), 2);
        }
        // Removing the popup lets the next row install and place it afresh.
        ASSERT_EQ(RemovePopup(0), 0);
    }
}

TEST_F(PlacementUiTest, APopupIsWideEnoughForItsTitle)
{
    ShowMainAt(area.left() + 20, area.top() + 20);
    QWidget* w = PanelWidget(popup);
    const int designWidth = 220; // POPUPP of the test resource
    struct Row {
        const char* title;
        bool widened;
    };
    const Row rows[] = {
        {"Access code", false},
        {"", false},
        {"A title far longer than the small popup is wide", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.title);
        ASSERT_EQ(SetPanelAttribute(popup, ATTR_TITLE, r.title), 0);
        ASSERT_EQ(InstallPopup(popup), 0);
        int width = 0;
        ASSERT_EQ(GetPanelAttribute(popup, ATTR_WIDTH, &width), 0);
        // WidthForTitle("") is 0, so for the empty title only the equality with the design width
        // below tests anything.
        EXPECT_GE(width, WidthForTitle(r.title));
        // Only ever wider: a short title leaves the panel's own width.
        if (r.widened)
            EXPECT_GT(width, designWidth);
        else
            EXPECT_EQ(width, designWidth);
        EXPECT_TRUE(area.contains(w->frameGeometry()));
        ASSERT_EQ(RemovePopup(0), 0);
    }
}

TEST_F(PlacementUiTest, AMessageBoxIsPlacedAndWidenedTheSameWay)
{
    // The wrong-code message over a main panel in the bottom-right corner.
    ShowMainAt(area.right() - 120, area.bottom() - 80);
    ui_impl::PlacedDialog<QMessageBox> box(QMessageBox::Information, "ATTENTION!",
                                           "Wrong password. \nPlease try again.",
                                           QMessageBox::Ok, PanelWidget(main));
    ui_impl::WidenForTitle(box);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_GE(box.width(), WidthForTitle("ATTENTION!"));
    EXPECT_TRUE(area.contains(box.frameGeometry()));
}

class TitleWidthTest : public UiTest {};

TEST_F(TitleWidthTest, GrowsWithTheTitleAndLeavesRoomForTheButtons)
{
    // No title needs no width, one letter already needs at least 120, and "ATTENTION!" needs more
    // than 40 beyond that.
    EXPECT_EQ(WidthForTitle(""), 0);
    const int shortTitle = WidthForTitle("A");
    const int longTitle = WidthForTitle("ATTENTION!");
    EXPECT_GE(shortTitle, 120);
    EXPECT_GT(longTitle, shortTitle + 40);
}
