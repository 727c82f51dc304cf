// Loading resource files, panel geometry, child panels and discarding.
#include "ui_fixture.h"

#include "platform/ui/ui_internal.h"
#include "tests/read_guard.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// One failing load: the file text to write, the panel id asked for, the negative code LoadPanel
// must return and a fragment its single stderr line must hold.
struct LoadCase {
    const char* name;
    const char* content; // nullptr: no file at all
    int panelId;
    int code;
    const char* says;    // part of the one stderr line
};

// A valid one-panel file. The end of the failure test expects it to load, so "CtrlCb" has to be a
// name the program's callback table knows.
const char* kGood = R"({"panels": [{"constant": "P", "id": 1, "width": 100, "height": 50,
  "controls": [{"kind": "command_button", "id": 2, "constant": "B", "left": 1, "top": 1,
                "width": 40, "height": 20, "label": "OK", "callback": "CtrlCb"}]}]})";

// A panel whose tab control holds a page with a tab control, and so on, depth deep.
const char* NestedTabs(int depth)
{
    // Texts are cached per depth because kCases keeps the returned c_str pointers. std::map never
    // moves its elements on insertion, so each pointer stays valid for the whole run.
    static std::map<int, std::string> files;
    std::string& text = files[depth];
    // An empty entry means not built yet; a built text is never empty.
    if (text.empty()) {
        std::string inner = "[]";
        // Built inside out: each level wraps the previous control list as the only page of a new
        // tab control. Depth 2 gives panel, tab, page, tab, page, empty list.
        for (int level = 0; level < depth; ++level)
            inner = R"([{"kind": "tab", "id": 1, "constant": "T", "left": 0, "top": 0, "width": 80,
                       "height": 80, "pages": [{"label": "P", "controls": )" + inner + "}]}]";
        text = R"({"panels": [{"id": 1, "width": 90, "height": 90, "controls": )" + inner + "}]}";
    }
    return text.c_str();
}

// Depth 5 must fail while depth 4 loads at the end of the test, which puts the limit at four
// nested tab controls. The 1000-deep file is checked only for the shared "nest deeper" fragment.
const LoadCase kCases[] = {
    {"tab controls nested 5 deep", NestedTabs(5), 1, UIE_BAD_FILE, "tab controls nest deeper than 4 levels"},
    {"tab controls nested 1000 deep", NestedTabs(1000), 1, UIE_BAD_FILE, "nest deeper"},
    {"missing file", nullptr, 1, UIE_FILE_NOT_FOUND, "cannot open"},
    {"not json", "{\"panels\": [", 1, UIE_BAD_FILE, "not valid JSON"},
    {"no panel list", "{\"windows\": []}", 1, UIE_BAD_FILE, "no \"panels\" list"},
    {"panel id absent", kGood, 7, UIE_PANEL_NOT_IN_FILE, "no panel with id 7"},
    {"unknown control callback",
     R"({"panels": [{"id": 1, "width": 10, "height": 10, "controls": [{"kind": "command_button",
        "id": 2, "constant": "B", "left": 0, "top": 0, "width": 5, "height": 5,
        "callback": "CBF_Nowhere"}]}]})",
     1, UIE_UNKNOWN_CALLBACK, "\"CBF_Nowhere\" is not in the program's callback table"},
    {"unknown panel callback",
     R"({"panels": [{"id": 1, "width": 10, "height": 10, "callback": "CBF_Gone"}]})", 1,
     UIE_UNKNOWN_CALLBACK, "\"CBF_Gone\""},
    {"unknown page callback",
     R"({"panels": [{"id": 1, "width": 90, "height": 90, "controls": [{"kind": "tab", "id": 2,
        "constant": "T", "left": 0, "top": 0, "width": 80, "height": 80,
        "pages": [{"label": "A", "callback": "CBF_Page"}]}]}]})",
     1, UIE_UNKNOWN_CALLBACK, "\"CBF_Page\""},
    {"unknown kind",
     R"({"panels": [{"id": 1, "width": 10, "height": 10, "controls": [{"kind": "knob", "id": 2,
        "constant": "K", "left": 0, "top": 0, "width": 5, "height": 5}]}]})",
     1, UIE_BAD_FILE, "unknown kind \"knob\""},
    {"geometry missing",
     R"({"panels": [{"id": 1, "width": 10, "height": 10, "controls": [{"kind": "led", "id": 2,
        "constant": "L", "left": 0, "top": 0, "width": 5}]}]})",
     1, UIE_BAD_FILE, "\"height\" is missing"},
    {"id used twice",
     R"({"panels": [{"id": 1, "width": 10, "height": 10, "controls": [
        {"kind": "led", "id": 2, "constant": "A", "left": 0, "top": 0, "width": 5, "height": 5},
        {"kind": "led", "id": 2, "constant": "B", "left": 0, "top": 0, "width": 5, "height": 5}]}]})",
     1, UIE_BAD_FILE, "used twice"},
    {"bad colour",
     R"({"panels": [{"id": 1, "width": 10, "height": 10, "controls": [{"kind": "led", "id": 2,
        "constant": "L", "left": 0, "top": 0, "width": 5, "height": 5, "on_color": "orange"}]}]})",
     1, UIE_BAD_FILE, "\"on_color\" must be a colour"},
    {"misspelt key",
     R"({"panels": [{"id": 1, "width": 10, "height": 10, "controls": [{"kind": "text_message",
        "id": 2, "constant": "T", "left": 0, "top": 0, "width": 5, "height": 5,
        "fontsize": 12}]}]})",
     1, UIE_BAD_FILE, "unknown key \"fontsize\""},
    {"wrong type",
     R"({"panels": [{"id": 1, "width": "wide", "height": 10}]})", 1, UIE_BAD_FILE,
     "\"width\" must be an integer"},
    {"minimum above the size",
     R"({"panels": [{"id": 1, "width": 100, "height": 50, "min_width": 120, "min_height": 40}]})", 1,
     UIE_BAD_FILE, "\"min_width\" and \"min_height\""},
    {"negative trace length",
     R"({"panels": [{"id": 1, "width": 10, "height": 10, "controls": [{"kind": "strip_chart", "id": 2,
        "constant": "S", "left": 0, "top": 0, "width": 5, "height": 5, "trace_length": -1}]}]})",
     1, UIE_BAD_FILE, "\"trace_length\" must not be negative"},
    {"ring without items",
     R"({"panels": [{"id": 1, "width": 10, "height": 10, "controls": [{"kind": "ring", "id": 2,
        "constant": "R", "left": 0, "top": 0, "width": 5, "height": 5, "items": []}]}]})",
     1, UIE_BAD_FILE, "\"items\""},
};

} // namespace

TEST_F(UiTest, LoadFailuresAnswerNegativeAndSayWhyOnOneLine)
{
    // The process id in the name keeps runs in separate processes in separate directories.
    fs::path dir = fs::temp_directory_path() / ("ui_load_" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The bare file names passed to LoadPanel below are looked up in this directory.
    SetProjectDirOverride(dir.c_str());
    for (const LoadCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Files are named by the case's index in kCases. The third case, "missing file", becomes
        // case_2.uir; it has no content, so nothing is written and the load finds no file.
        std::string file = std::string("case_") + std::to_string(&c - kCases) + ".uir";
        if (c.content)
            std::ofstream(dir / file) << c.content;
        // Stderr is captured only around the load, so the newline counted below belongs to the
        // load's own message.
        testing::internal::CaptureStderr();
        int handle = LoadPanel(0, file.c_str(), c.panelId);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(handle, c.code);
        EXPECT_NE(err.find(file), std::string::npos) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        // The reason must fit on one line that names both the file and the case's fragment.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    // A FIFO in place of the file is no file to load, and the load does not wait on it.
    {
        SCOPED_TRACE("a FIFO");
        const std::string fifo = (dir / "fifo.uir").string();
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // The failure message below reads Fired() as the guard having released a load held on the
        // FIFO once its bound of 10 ran out. The load must instead reject the path as not a
        // regular file.
        ReadGuard guard(fifo, 10);
        testing::internal::CaptureStderr();
        EXPECT_EQ(LoadPanel(0, "fifo.uir", 1), UIE_FILE_NOT_FOUND);
        const std::string err = testing::internal::GetCapturedStderr();
        guard.Stop();
        EXPECT_FALSE(guard.Fired()) << "the load waited on the FIFO until the test's bound let it out";
        // The message gives the full path, not only the bare name passed in.
        EXPECT_NE(err.find("cannot open " + fifo + ": not a regular file"), std::string::npos) << err;
    }
    // A good file from the same directory loads, and so do tabs nested as deep as allowed.
    std::ofstream(dir / "good.uir") << kGood;
    // The successful loads use the same directory as the failed ones; NestedTabs(4) is the deepest
    // nesting that loads.
    EXPECT_GT(LoadPanel(0, "good.uir", 1), 0);
    std::ofstream(dir / "nested.uir") << NestedTabs(4);
    EXPECT_GT(LoadPanel(0, "nested.uir", 1), 0);
    fs::remove_all(dir);
}

TEST_F(UiTest, AFailedLoadLeavesNoPanelBehind)
{
    int main = Load(0, 1);
    ASSERT_GT(main, 0);
    QWidget* surface = PanelWidget(main);
    // Counts every widget under the main panel before two failing loads into it. The count must
    // not change, so neither load leaves a half-built child behind.
    int childrenBefore = static_cast<int>(surface->findChildren<QWidget*>().size());
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadPanel(main, "test_panels.uir", 99), UIE_PANEL_NOT_IN_FILE);
    // 12345 is no panel handle, so the parent itself is rejected.
    EXPECT_EQ(LoadPanel(12345, "test_panels.uir", 2), UIE_BAD_PANEL);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(static_cast<int>(surface->findChildren<QWidget*>().size()), childrenBefore);
}

TEST_F(UiTest, LoadBuildsPanelsControlsAndPages)
{
    int main = Load(0, 1);
    ASSERT_GT(main, 0);
    // The values come straight from the resource; loading alone does not display the panel.
    ui_test::PanelState p = ui_test::PanelInfo(main);
    EXPECT_EQ(p.title, "Test main");
    EXPECT_EQ(p.width, 600);
    EXPECT_EQ(p.height, 400);
    EXPECT_EQ(p.left, 20);
    EXPECT_EQ(p.top, 30);
    EXPECT_FALSE(p.displayed);

    int left = 0, width = 0;
    EXPECT_EQ(GetCtrlAttribute(main, BUTTON, ATTR_LEFT, &left), 0);
    EXPECT_EQ(GetCtrlAttribute(main, BUTTON, ATTR_WIDTH, &width), 0);
    EXPECT_EQ(left, 10);
    EXPECT_EQ(width, 80);
    EXPECT_EQ(ui_test::ControlId(main, "RING"), RING);
    EXPECT_EQ(ui_test::Ctrl(main, LED).mode, VAL_INDICATOR);
    EXPECT_EQ(ui_test::Ctrl(main, BUTTON).mode, VAL_HOT);
    EXPECT_TRUE(ui_test::Ctrl(main, DIMMED_BUTTON).dimmed);
    // An id with no control reports exists as false.
    EXPECT_FALSE(ui_test::Ctrl(main, 99).exists);

    // Each of the three tab pages has its own panel handle, and page 0 holds control 2.
    int pages[3];
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(GetPanelHandleFromTabPage(main, TAB, i, &pages[i]), 0);
    EXPECT_NE(pages[0], pages[1]);
    EXPECT_NE(pages[1], pages[2]);
    EXPECT_TRUE(ui_test::Ctrl(pages[0], 2).exists);
    int out;
    // Index 3 is past the last page and BUTTON is not a tab control; both answer a negative code.
    EXPECT_LT(GetPanelHandleFromTabPage(main, TAB, 3, &out), 0);
    EXPECT_LT(GetPanelHandleFromTabPage(main, BUTTON, 0, &out), 0);
}

TEST_F(UiTest, PanelPositionSizeCentringAndZoom)
{
    int main = Load(0, 1);
    ASSERT_EQ(DisplayPanel(main), 0);
    // SetPanelSize takes height before width: (300, 500) gives a panel 500 wide and 300 high.
    EXPECT_EQ(SetPanelSize(main, 300, 500), 0);
    EXPECT_EQ(SetPanelPos(main, VAL_AUTO_CENTER, VAL_AUTO_CENTER), 0);
    QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ui_test::PanelState p = ui_test::PanelInfo(main);
    EXPECT_EQ(p.width, 500);
    EXPECT_EQ(p.height, 300);
    // Centred in the available area: with an area at left 0 and 1920 wide, (1920 - 500) / 2 = 710,
    // with a pixel of slack allowed.
    EXPECT_NEAR(p.left, screen.left() + (screen.width() - 500) / 2, 1);
    EXPECT_NEAR(p.top, screen.top() + (screen.height() - 300) / 2, 1);

    // SetPanelPos likewise takes top before left.
    EXPECT_EQ(SetPanelPos(main, 40, 50), 0);
    p = ui_test::PanelInfo(main);
    EXPECT_EQ(p.left, 50);
    EXPECT_EQ(p.top, 40);

    EXPECT_EQ(SetPanelAttribute(main, ATTR_TITLE, "Renamed"), 0);
    EXPECT_EQ(ui_test::PanelInfo(main).title, "Renamed");
    EXPECT_EQ(SetPanelAttribute(main, ATTR_WINDOW_ZOOM, VAL_MAXIMIZE), 0);
    int zoom = 0;
    EXPECT_EQ(GetPanelAttribute(main, ATTR_WINDOW_ZOOM, &zoom), 0);
    EXPECT_EQ(zoom, VAL_MAXIMIZE);
    // Sizing the window brings it out of the maximised state.
    EXPECT_EQ(SetPanelSize(main, 548, 790), 0);
    EXPECT_EQ(GetPanelAttribute(main, ATTR_WINDOW_ZOOM, &zoom), 0);
    EXPECT_EQ(zoom, VAL_NO_ZOOM);
    // A height of zero is refused.
    EXPECT_EQ(SetPanelSize(main, 0, 100), UIE_BAD_VALUE);
    EXPECT_EQ(SetPanelPos(9999, 1, 1), UIE_BAD_PANEL);
}

TEST_F(UiTest, ContentsScaleWithTheWindow)
{
    int main = Load(0, 1);
    int child = Load(main, 2);
    ASSERT_GT(child, 0);
    // Top 63 and left 288, which the unscaled geometry below shows as x 288, y 63.
    ASSERT_EQ(SetPanelPos(child, 63, 288), 0);
    DisplayPanel(child);
    DisplayPanel(main);
    QWidget* button = ControlWidget(main, BUTTON);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->geometry(), QRect(10, 10, 80, 26));
    EXPECT_EQ(PanelWidget(child)->geometry(), QRect(288, 63, 200, 100));

    // Twice the resource size: everything twice as far and as large.
    ASSERT_EQ(SetPanelSize(main, 800, 1200), 0);
    EXPECT_EQ(button->geometry(), QRect(20, 20, 160, 52));
    EXPECT_EQ(PanelWidget(child)->geometry(), QRect(576, 126, 400, 200));
    // The child's own control doubles too: 10, 10, 80, 24 in resource units.
    EXPECT_EQ(ControlWidget(child, 2)->geometry(), QRect(20, 20, 160, 48));
    // Attributes stay in resource units.
    int left = 0;
    EXPECT_EQ(GetCtrlAttribute(main, BUTTON, ATTR_LEFT, &left), 0);
    EXPECT_EQ(left, 10);
    ui_test::PanelState c = ui_test::PanelInfo(child);
    // The child reports its resource position and size although its widget is drawn at twice that.
    EXPECT_EQ(c.left, 288);
    EXPECT_EQ(c.top, 63);
    EXPECT_EQ(c.width, 200);
    // Text grows with the window.
    EXPECT_GT(button->font().pixelSize(), 12);
}

// Below its minimum a window's labels would overlap: it does not shrink further,
// whether the program or the saved settings ask for less.
TEST_F(UiTest, AWindowDoesNotShrinkBelowItsMinimum)
{
    fs::path dir = fs::temp_directory_path() / ("ui_min_" + std::to_string(getpid()));
    fs::create_directories(dir);
    SetProjectDirOverride(dir.c_str());
    // Panel 1 has a minimum of 711 by 493 under its 790 by 548 size; panel 2 has none.
    std::ofstream(dir / "min.uir") << R"({"panels": [
      {"id": 1, "width": 790, "height": 548, "min_width": 711, "min_height": 493, "controls": [
        {"kind": "command_button", "id": 2, "constant": "B", "left": 100, "top": 100, "width": 120,
         "height": 30, "label": "TRY TO CONNECT"}]},
      {"id": 2, "width": 200, "height": 100}]})";
    const int main = LoadPanel(0, "min.uir", 1);
    const int plain = LoadPanel(0, "min.uir", 2);
    ASSERT_GT(main, 0);
    ASSERT_GT(plain, 0);
    DisplayPanel(main);
    struct Ask {
        int width, height;
        int shownWidth, shownHeight;
    } asks[] = {{300, 200, 711, 493}, {700, 600, 711, 600}, {1185, 822, 1185, 822}, {711, 493, 711, 493}};
    for (const Ask& a : asks) {
        SCOPED_TRACE(std::to_string(a.width) + "x" + std::to_string(a.height));
        // Height is passed first.
        EXPECT_EQ(SetPanelSize(main, a.height, a.width), 0);
        ui_test::PanelState p = ui_test::PanelInfo(main);
        EXPECT_EQ(p.width, a.shownWidth);
        EXPECT_EQ(p.height, a.shownHeight);
    }
    // Setting only the width attribute is clamped the same way.
    EXPECT_EQ(SetPanelAttribute(main, ATTR_WIDTH, 100), 0);
    EXPECT_EQ(ui_test::PanelInfo(main).width, 711);
    // Made smaller from outside (a display without a window manager to keep the hint):
    // the contents keep the minimum's scale, cut at the edge rather than unreadable.
    QWidget* button = ControlWidget(main, 2);
    const QRect atMinimum = button->geometry();
    const int textAtMinimum = button->font().pixelSize();
    QWidget* window = PanelWidget(main);
    // Resizing the native window bypasses the widget's minimum; the assert stops the test where
    // the platform still refuses it.
    window->windowHandle()->resize(300, 200);
    QCoreApplication::processEvents();
    ASSERT_EQ(window->width(), 300); // the platform let it happen
    // The button keeps its geometry and text size at the minimum's scale instead of shrinking with
    // the window.
    EXPECT_EQ(button->geometry(), atMinimum);
    EXPECT_EQ(button->font().pixelSize(), textAtMinimum);
    // A panel without a minimum sizes as asked.
    EXPECT_EQ(SetPanelSize(plain, 40, 60), 0);
    EXPECT_EQ(ui_test::PanelInfo(plain).width, 60);
    // Restores the test data directory so later tests find the shared resource again.
    SetProjectDirOverride(UI_TEST_DATA_DIR);
    fs::remove_all(dir);
}

TEST_F(UiTest, DiscardTakesChildPanelsAndPagesAlong)
{
    int main = Load(0, 1);
    int child = Load(main, 2);
    int page = 0;
    ASSERT_EQ(GetPanelHandleFromTabPage(main, TAB, 0, &page), 0);
    // A page handle is refused. Discarding main then removes main, its child panel and the page
    // together.
    EXPECT_EQ(DiscardPanel(page), UIE_REFUSED); // a page goes with its panel
    EXPECT_EQ(DiscardPanel(main), 0);
    EXPECT_FALSE(ui_test::PanelInfo(main).exists);
    EXPECT_FALSE(ui_test::PanelInfo(child).exists);
    EXPECT_FALSE(ui_test::PanelInfo(page).exists);
    // Afterwards all three handles are invalid: calls on them, and a second discard of main,
    // answer UIE_BAD_PANEL.
    EXPECT_EQ(DisplayPanel(child), UIE_BAD_PANEL);
    EXPECT_EQ(SetCtrlVal(page, 2, 1), UIE_BAD_PANEL);
    EXPECT_EQ(DiscardPanel(main), UIE_BAD_PANEL);
}

TEST_F(UiTest, DiscardFromOwnCallbackIsSafe)
{
    int child = Load(0, 2);
    DisplayPanel(child);
    // The reaction runs for each recorded event and discards the child on its own button's commit,
    // while that commit is still being handled.
    Reaction() = [child](const Ev& e) {
        if (e.event == EVENT_COMMIT)
            DiscardPanel(child);
    };
    // Commit still returns 0 though its panel is gone when it returns.
    EXPECT_EQ(ui_test::Commit(child, 2), 0);
    EXPECT_FALSE(ui_test::PanelInfo(child).exists);
    // Runs the event loop briefly so work posted for the discarded panel is processed within this
    // test.
    ui_test::RunFor(5);
}
