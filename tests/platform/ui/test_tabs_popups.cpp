// Tab pages, popups through the test driver and modal panels.
#include "ui_fixture.h"

#include "platform/ui/ui_internal.h"

#include <QTabWidget>

class TabsTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        main = Load(0, 1);
        // A fatal failure here stops SetUp, so GoogleTest skips the test body instead of running
        // it against panel handle 0.
        ASSERT_GT(main, 0);
        DisplayPanel(main);
    }
    // Returns -1 when the call leaves the index unwritten; the EXPECT records a failure but lets
    // the test go on.
    int Active()
    {
        int index = -1;
        EXPECT_EQ(GetActiveTabPage(main, TAB, &index), 0);
        return index;
    }
    int main = 0;
};

TEST_F(TabsTest, ActivePageAndItsEvents)
{
    // A freshly loaded and displayed tab control shows page 0.
    EXPECT_EQ(Active(), 0);
    EXPECT_EQ(SetActiveTabPage(main, TAB, 2), 0);
    EXPECT_EQ(Active(), 2);
    EXPECT_TRUE(Events().empty()); // the program's own change tells nobody
    // ChangeTab acts as the user through the test driver, unlike SetActiveTabPage, so only this
    // change reaches the callback.
    EXPECT_EQ(ui_test::ChangeTab(main, TAB, 1), 0);
    EXPECT_EQ(Active(), 1);
    ASSERT_EQ(Events().size(), 1u);
    // data1 is the page left (2) and data2 the page entered (1).
    EXPECT_EQ(Events()[0], (Ev{main, TAB, EVENT_ACTIVE_TAB_CHANGE, 2, 1}));
    // Page 2 exists but index 3 does not, so 3 answers UIE_NOT_FOUND rather than being clamped.
    EXPECT_EQ(SetActiveTabPage(main, TAB, 3), UIE_NOT_FOUND);
    // BUTTON is not a tab control, which is told apart from a missing page.
    EXPECT_EQ(SetActiveTabPage(main, BUTTON, 0), UIE_BAD_CONTROL);
}

TEST_F(TabsTest, HiddenPagesCannotBeActive)
{
    EXPECT_EQ(SetTabPageAttribute(main, TAB, 2, ATTR_VISIBLE, 0), 0);
    int v = 1;
    EXPECT_EQ(GetTabPageAttribute(main, TAB, 2, ATTR_VISIBLE, &v), 0);
    EXPECT_EQ(v, 0);
    // A hidden page is refused both to the program and to the simulated user, and page 0 stays
    // active.
    EXPECT_EQ(SetActiveTabPage(main, TAB, 2), UIE_REFUSED);
    EXPECT_EQ(ui_test::ChangeTab(main, TAB, 2), UIE_REFUSED);
    EXPECT_EQ(Active(), 0);
    // Hiding the active page brings another to the front, quietly.
    EXPECT_EQ(SetTabPageAttribute(main, TAB, 0, ATTR_VISIBLE, 0), 0);
    // With pages 0 and 2 hidden, page 1 is the one left to show.
    EXPECT_EQ(Active(), 1);
    EXPECT_TRUE(Events().empty());
    // A hidden page's controls are out of reach, and back when it shows again.
    int page0 = 0;
    // The return value goes unchecked; page0 stays 0 if the lookup fails, and the commits below
    // then go to panel 0.
    GetPanelHandleFromTabPage(main, TAB, 0, &page0);
    // Control 2 of page 0 is refused while its page is hidden.
    EXPECT_EQ(ui_test::Commit(page0, 2), UIE_REFUSED);
    EXPECT_EQ(SetTabPageAttribute(main, TAB, 0, ATTR_VISIBLE, 1), 0);
    // Before the next commit, page 0 is made visible and also active again.
    EXPECT_EQ(SetActiveTabPage(main, TAB, 0), 0);
    EXPECT_EQ(ui_test::Commit(page0, 2), 0);
    // Exactly one commit is counted, so the refused attempt above recorded no event.
    EXPECT_EQ(Count(page0, 2, EVENT_COMMIT), 1);
}

TEST_F(TabsTest, PagesArePanelsOfTheirOwn)
{
    int page0 = 0, page1 = 0;
    GetPanelHandleFromTabPage(main, TAB, 0, &page0);
    GetPanelHandleFromTabPage(main, TAB, 1, &page1);
    // Control 2 of the page is not control 2 of the main panel.
    EXPECT_EQ(SetCtrlAttribute(page0, 2, ATTR_LABEL_TEXT, "GO!"), 0);
    // Main's BUTTON (control 2) keeps its own label after page 0's control 2 was relabelled.
    EXPECT_EQ(ui_test::Ctrl(main, BUTTON).label, "SEND");
    EXPECT_EQ(ui_test::Ctrl(page0, 2).label, "GO!");
    // A page's clicks go to the page's callback; a page without one stays silent.
    EXPECT_EQ(ui_test::RightClick(page0, 0), 0);
    EXPECT_EQ(ui_test::RightClick(page1, 0), 0);
    // Only page0's callback recorded the click, with control 0 as PanelCb stores it.
    EXPECT_EQ(Events(), (std::vector<Ev>{{page0, 0, EVENT_RIGHT_CLICK, 0, 0}}));
}

// This fixture loads no panel; each test loads its own panels or needs none.
class PopupTest : public UiTest {};

TEST_F(PopupTest, PopupsAreRecordedAndAnsweredFromTheQueue)
{
    EXPECT_EQ(MessagePopup("INFO!", "Help text"), 0);
    // Answers queue in order, and each ConfirmPopup takes the next one.
    ui_test::AnswerConfirm(1);
    ui_test::AnswerConfirm(0);
    EXPECT_EQ(ConfirmPopup("ATTENTION!", "Overwrite?"), 1);
    EXPECT_EQ(ConfirmPopup("ATTENTION!", "Again?"), 0);
    // With the queue empty, a confirm answers 0.
    EXPECT_EQ(ConfirmPopup("ATTENTION!", "Unanswered?"), 0);

    const auto& p = ui_test::Popups();
    // Four records: the message plus three confirms, including the unanswered one.
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].kind, ui_test::PopupKind::Message);
    EXPECT_EQ(p[0].title, "INFO!");
    EXPECT_EQ(p[0].text, "Help text");
    EXPECT_EQ(p[1].kind, ui_test::PopupKind::Confirm);
    EXPECT_EQ(p[1].answer, 1);
    EXPECT_EQ(p[2].text, "Again?");
    // ClearPopups empties only the record; the popups already answered are not affected.
    ui_test::ClearPopups();
    EXPECT_TRUE(ui_test::Popups().empty());
}

TEST_F(PopupTest, FileDialogAnswersAndPath)
{
    // The buffer is filled in advance so the test can see whether a popup overwrote it.
    char path[MAX_PATHNAME_LEN] = "/old/Parameter.ini";
    // Cancelled: nothing selected, the path stays as it was.
    EXPECT_EQ(FileSelectPopup("/tmp", "Parameter.ini", "*.ini", "Parameter", VAL_OK_BUTTON, 0, 0,
                              1, 1, path),
              VAL_NO_FILE_SELECTED);
    EXPECT_STREQ(path, "/old/Parameter.ini");
    ui_test::AnswerFile(VAL_EXISTING_FILE_SELECTED, "/data/Parameter.ini");
    ui_test::AnswerFile(VAL_NEW_FILE_SELECTED, "/data/New.ini");
    EXPECT_EQ(FileSelectPopup("/data", "Parameter.ini", "*.ini", "Parameter", VAL_OK_BUTTON, 0, 0,
                              1, 1, path),
              VAL_EXISTING_FILE_SELECTED);
    EXPECT_STREQ(path, "/data/Parameter.ini");
    EXPECT_EQ(FileSelectPopup("/data", "Parameter.ini", "*.ini", "Parameter", VAL_OK_BUTTON, 0, 0,
                              1, 1, path),
              VAL_NEW_FILE_SELECTED);
    EXPECT_STREQ(path, "/data/New.ini");
    // A path that does not fit the buffer is refused, not cut to another file's name.
    ui_test::AnswerFile(VAL_NEW_FILE_SELECTED, "/" + std::string(300, 'x'));
    // The refusal's message on stderr is captured and thrown away; its text is not checked.
    testing::internal::CaptureStderr();
    EXPECT_LT(FileSelectPopup("/", "a", "*", "T", VAL_OK_BUTTON, 0, 0, 1, 1, path), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(path, "/data/New.ini");
    const auto& p = ui_test::Popups();
    // Four records: the cancelled dialog, two answered ones and the refused one; p[1] is the first
    // answered dialog.
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[1].kind, ui_test::PopupKind::File);
    EXPECT_EQ(p[1].title, "Parameter");
    EXPECT_EQ(p[1].directory, "/data");
    EXPECT_EQ(p[1].text, "Parameter.ini");
}

TEST_F(PopupTest, ActionsCanRunWhileAPopupIsOpen)
{
    std::vector<std::string> seen;
    // The hook runs for every kind of popup, messages and confirms alike.
    ui_test::OnPopup([&](const ui_test::Popup& p) { seen.push_back(p.title); });
    MessagePopup("one", "");
    ConfirmPopup("two", "");
    EXPECT_EQ(seen, (std::vector<std::string>{"one", "two"}));
}

// A quit while a popup is open closes it as cancelled; from then until the loop has
// returned the program is quitting, and popups answer at once without showing.
TEST_F(PopupTest, AQuitAnswersTheOpenPopupAsCancelled)
{
    EXPECT_EQ(UserInterfaceQuitting(), 0);
    std::vector<int> answers;
    int quittingAfter = -1;
    char path[MAX_PATHNAME_LEN] = "/old/Parameter.ini";
    // The hook quits on the file dialog titled "quit here", while that popup is open.
    ui_test::OnPopup([](const ui_test::Popup& p) {
        if (p.title == "quit here")
            QuitUserInterface(0);
    });
    // This work runs from inside RunUserInterface, so the quit happens with the loop running; its
    // results are checked after the loop returns.
    ui_test::After(0, [&] {
        ui_test::AnswerConfirm(1);
        ui_test::AnswerFile(VAL_EXISTING_FILE_SELECTED, "/data/Parameter.ini");
        // Only the first confirm uses its queued answer: the quit cancels the file dialog despite
        // its answer, and the last confirm answers 0 at once.
        ui_test::AnswerConfirm(1);
        answers.push_back(ConfirmPopup("asked", "Yes?"));
        answers.push_back(FileSelectPopup("/data", "Parameter.ini", "*.ini", "quit here", VAL_OK_BUTTON, 0,
                                          0, 1, 1, path));
        answers.push_back(ConfirmPopup("after the quit", "Yes?"));
        quittingAfter = UserInterfaceQuitting();
    });
    EXPECT_EQ(RunUserInterface(), 0);
    EXPECT_EQ(answers, (std::vector<int>{1, VAL_NO_FILE_SELECTED, 0}));
    EXPECT_STREQ(path, "/old/Parameter.ini");
    EXPECT_EQ(quittingAfter, 1);
    // Once the loop has returned, the program no longer counts as quitting.
    EXPECT_EQ(UserInterfaceQuitting(), 0);
    ASSERT_EQ(ui_test::Popups().size(), 2u); // the one after the quit never showed
    EXPECT_EQ(ui_test::Popups()[1].answer, VAL_NO_FILE_SELECTED);
    // The cancelled dialog leaves no path, even though a file answer was queued for it.
    EXPECT_TRUE(ui_test::Popups()[1].path.empty());
}

TEST_F(PopupTest, AnInstalledPopupTakesAllInput)
{
    int main = Load(0, 1);
    int popup = Load(0, 3);
    DisplayPanel(main);
    ASSERT_EQ(InstallPopup(popup), 0);
    // Installing a popup that is already installed is refused.
    EXPECT_EQ(InstallPopup(popup), UIE_REFUSED);
    EXPECT_EQ(ui_test::ActivePopupPanel(), popup);
    EXPECT_TRUE(ui_test::PanelInfo(popup).popup);
    EXPECT_TRUE(PanelWidget(popup)->isVisible());
    EXPECT_EQ(PanelWidget(popup)->windowModality(), Qt::ApplicationModal);

    // While the popup is up, the main panel refuses commits, shortcut keys and closing.
    EXPECT_EQ(ui_test::Commit(main, BUTTON), UIE_REFUSED);
    EXPECT_EQ(ui_test::PressShortcut(main, "F9"), UIE_REFUSED);
    EXPECT_EQ(ui_test::ClosePanel(main), UIE_REFUSED);
    EXPECT_EQ(ui_test::SetValueAndCommit(popup, 3, "code"), 0);
    // Closing only sends EVENT_CLOSE to the popup's callback; the popup stays on the stack.
    EXPECT_EQ(ui_test::ClosePanel(popup), 0);
    EXPECT_EQ(Events(), (std::vector<Ev>{{popup, 3, EVENT_COMMIT, 0, 0},
                                          {popup, 0, EVENT_CLOSE, 0, 0}}));
    // The close box alone does not close it.
    EXPECT_TRUE(PanelWidget(popup)->isVisible());

    EXPECT_EQ(RemovePopup(0), 0);
    EXPECT_FALSE(PanelWidget(popup)->isVisible());
    EXPECT_EQ(ui_test::ActivePopupPanel(), 0);
    EXPECT_EQ(ui_test::Commit(main, BUTTON), 0);
    // With no popup installed, removal answers UIE_NOT_FOUND.
    EXPECT_EQ(RemovePopup(0), UIE_NOT_FOUND);
    EXPECT_EQ(InstallPopup(Load(main, 2)), UIE_REFUSED); // a child panel is no popup
}

TEST_F(PopupTest, PopupsStackAndComeOffInOrder)
{
    int main = Load(0, 1);
    int first = Load(0, 3);
    int second = Load(0, 3);
    DisplayPanel(main);
    ASSERT_EQ(InstallPopup(first), 0);
    ASSERT_EQ(InstallPopup(second), 0);
    // Only the innermost takes input.
    EXPECT_EQ(ui_test::Commit(first, 3), UIE_REFUSED);
    EXPECT_EQ(ui_test::Commit(second, 3), 0);
    // Argument 0 removes only the innermost popup and leaves first active.
    EXPECT_EQ(RemovePopup(0), 0);
    EXPECT_EQ(ui_test::ActivePopupPanel(), first);
    EXPECT_FALSE(ui_test::PanelInfo(second).displayed);
    EXPECT_EQ(ui_test::Commit(first, 3), 0);
    ASSERT_EQ(InstallPopup(second), 0);
    // Argument 1 clears the whole stack: second and first both come off and first is hidden.
    EXPECT_EQ(RemovePopup(1), 0);
    EXPECT_EQ(ui_test::ActivePopupPanel(), 0);
    EXPECT_FALSE(PanelWidget(first)->isVisible());
    // Hiding or discarding a popup takes it off the stack as well.
    ASSERT_EQ(InstallPopup(first), 0);
    ASSERT_EQ(HidePanel(first), 0);
    EXPECT_EQ(ui_test::ActivePopupPanel(), 0);
    ASSERT_EQ(InstallPopup(second), 0);
    ASSERT_EQ(DiscardPanel(second), 0);
    EXPECT_EQ(ui_test::ActivePopupPanel(), 0);
    EXPECT_EQ(ui_test::Commit(main, BUTTON), 0);
    // Coming off the stack gives the panel back its NonModal state.
    EXPECT_EQ(PanelWidget(first)->windowModality(), Qt::NonModal);
}
