// The combo box and the password control on string controls.
#include "ui_fixture.h"

#include "platform/ui/ui_internal.h"
#include "tests/cpu_watch.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

// Fixture for the combo tests. Before each test it loads and shows panel 1 and attaches an empty
// drop-down list to the SERVER string control, so every list operation starts from zero items.
class ComboTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        main = Load(0, 1);
        ASSERT_GT(main, 0);
        DisplayPanel(main);
        ASSERT_EQ(Combo_NewComboBox(main, SERVER), 0);
    }

    // Reads the list back through the public calls only: the item count first, then each entry by
    // index into a 300-byte buffer. A failing call adds a test failure but still appends whatever
    // the buffer holds.
    std::vector<std::string> Items()
    {
        int n = 0;
        EXPECT_EQ(Combo_GetComboAttribute(main, SERVER, ATTR_COMBO_ITEM_COUNT, &n), 0);
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) {
            char buffer[300];
            EXPECT_EQ(Combo_GetValueFromIndex(main, SERVER, i, buffer, sizeof buffer), 0);
            out.push_back(buffer);
        }
        return out;
    }

    // The history rule of the server field: the committed text moves to the top.
    void HistoryCallback()
    {
        // Replaces the test's event reaction. On a commit of SERVER it removes any exact match of
        // the field's text, inserts the text at index 0 and cuts the list to 10. Example: list A,B
        // and a commit of B finds B at index 1, deletes it and inserts it at 0, giving B,A.
        Reaction() = [this](const Ev& e) {
            if (e.control != SERVER || e.event != EVENT_COMMIT)
                return;
            char text[256];
            GetCtrlVal(main, SERVER, text, sizeof text);
            int index;
            // A negative result means no match, and the match is case-sensitive ("B" is not found
            // when "b" is listed), so only a new text grows the list.
            if (Combo_GetIndexFromValue(main, SERVER, &index, text) >= 0)
                Combo_DeleteComboItem(main, SERVER, index, 1);
            Combo_InsertComboItem(main, SERVER, 0, text);
            int n = 0;
            Combo_GetComboAttribute(main, SERVER, ATTR_COMBO_ITEM_COUNT, &n);
            // Deleting from index 10 with count -1 removes every entry from there to the end, so
            // at most 10 remain.
            if (n > 10)
                Combo_DeleteComboItem(main, SERVER, 10, -1);
        };
    }

    int main = 0;
};

TEST_F(ComboTest, ListOperations)
{
    for (const char* t : {"a", "b", "c", "d"})
        EXPECT_EQ(Combo_InsertComboItem(main, SERVER, -1, t), 0);
    EXPECT_EQ(Combo_InsertComboItem(main, SERVER, 0, "first"), 0);
    EXPECT_EQ(Items(), (std::vector<std::string>{"first", "a", "b", "c", "d"}));
    // -1 appends and 0 puts the item first; index 9 on a five-item list is out of range and
    // refused.
    EXPECT_EQ(Combo_InsertComboItem(main, SERVER, 9, "x"), UIE_BAD_VALUE);

    int index = -1;
    EXPECT_EQ(Combo_GetIndexFromValue(main, SERVER, &index, "b"), 0);
    EXPECT_EQ(index, 2);
    // The lookup is exact: a different case does not match.
    EXPECT_LT(Combo_GetIndexFromValue(main, SERVER, &index, "B"), 0);
    EXPECT_LT(Combo_GetIndexFromValue(main, SERVER, &index, "zzz"), 0);

    EXPECT_EQ(Combo_DeleteComboItem(main, SERVER, 1, 1), 0);
    EXPECT_EQ(Items(), (std::vector<std::string>{"first", "b", "c", "d"}));
    EXPECT_EQ(Combo_DeleteComboItem(main, SERVER, 2, -1), 0); // to the end
    EXPECT_EQ(Items(), (std::vector<std::string>{"first", "b"}));
    EXPECT_EQ(Combo_DeleteComboItem(main, SERVER, 1, 50), 0); // more than there are
    EXPECT_EQ(Items(), (std::vector<std::string>{"first"}));
    // An index past the end fails, although a count larger than what is left does not.
    EXPECT_LT(Combo_DeleteComboItem(main, SERVER, 5, 1), 0);
    char buffer[8];
    EXPECT_LT(Combo_GetValueFromIndex(main, SERVER, 3, buffer, sizeof buffer), 0);
    int count = 0;
    // The generic attribute call reports the same count as the combo call.
    EXPECT_EQ(GetCtrlAttribute(main, SERVER, ATTR_COMBO_ITEM_COUNT, &count), 0);
    EXPECT_EQ(count, 1);
    // The field's own text is not the list's business.
    EXPECT_EQ(Text(main, SERVER), "");

    EXPECT_LT(Combo_InsertComboItem(main, LOG, 0, "x"), 0); // not a string control
    EXPECT_EQ(Combo_DiscardComboBox(main, SERVER), 0);
    // After the list is discarded, list operations on the field fail again.
    EXPECT_LT(Combo_InsertComboItem(main, SERVER, 0, "x"), 0);
}

TEST_F(ComboTest, ChoosingAnEntrySetsTheTextAndCommits)
{
    HistoryCallback();
    for (const char* t : {"alpha", "beta", "gamma"})
        Combo_InsertComboItem(main, SERVER, -1, t);
    // Choosing index 2 sets the field to "gamma" and raises only a commit, which triggers the
    // history reaction.
    EXPECT_EQ(ui_test::ChooseComboItem(main, SERVER, 2), 0);
    EXPECT_EQ(Text(main, SERVER), "gamma");
    EXPECT_EQ(EventsOf(main, SERVER), std::vector<int>{EVENT_COMMIT});
    // The callback moved the chosen entry to the top; the text stays.
    EXPECT_EQ(Items(), (std::vector<std::string>{"gamma", "alpha", "beta"}));
    // Index 7 does not exist in the three-item list.
    EXPECT_EQ(ui_test::ChooseComboItem(main, SERVER, 7), UIE_NOT_FOUND);
}

// The quit closes an open drop-down list with no choice, and no list opens while the
// program is quitting.
TEST_F(ComboTest, AQuitClosesTheOpenListWithoutAChoice)
{
    for (const char* t : {"alpha", "beta"})
        Combo_InsertComboItem(main, SERVER, -1, t);
    QWidget* field = ControlWidget(main, SERVER);
    ASSERT_NE(field, nullptr);
    bool openedAfterQuit = false;
    // The watch spans the whole run of the event loop and is stopped once RunUserInterface
    // returns.
    cpu_watch::Watch watch;
    watch.Start(30000, "return of the loop");
    // Runs once the loop is going. The first watcher waits for the opened list and quits with 0.
    // If no list appears within 20000, it quits with -1 instead, which the check on
    // RunUserInterface's result reports.
    ui_test::After(0, [&] {
        ui_test::When([] { return QApplication::activePopupWidget() != nullptr; },
                      [&] {
                          watch.Measure(0.2, 5000);
                          QuitUserInterface(0);
                      },
                      20000, [] { QuitUserInterface(-1); });
        QTest::keyClick(field, Qt::Key_F4); // returns when the list has closed
        // The second watcher is armed only after the quit. It records any list that opens after
        // that and closes it so the test cannot hang.
        ui_test::When([] { return QApplication::activePopupWidget() != nullptr; },
                      [&] {
                          openedAfterQuit = true;
                          QApplication::activePopupWidget()->close();
                      },
                      20000, [] {});
        QTest::keyClick(field, Qt::Key_F4); // returns at once
    });
    EXPECT_EQ(RunUserInterface(), 0);
    watch.Stop();
    EXPECT_FALSE(openedAfterQuit);
    // The list closed with no choice, so no commit was raised and the field's text stayed empty.
    EXPECT_TRUE(EventsOf(main, SERVER).empty());
    EXPECT_EQ(Text(main, SERVER), "");
}

TEST_F(ComboTest, CommittedTextsMakeTheHistory)
{
    HistoryCallback();
    // Trace: A gives [A]; B gives [B, A]; the second A is found at index 1, deleted and reinserted
    // first, giving [A, B] with no duplicate.
    for (const char* t : {"A", "B", "A"})
        EXPECT_EQ(ui_test::SetValueAndCommit(main, SERVER, t), 0);
    EXPECT_EQ(Items(), (std::vector<std::string>{"A", "B"}));
    // host0 to host11 each go to the top. Past 10 entries the tail is cut, so A, B, host0 and
    // host1 fall off, leaving host11 first and host2 last.
    for (int i = 0; i < 12; ++i)
        ui_test::SetValueAndCommit(main, SERVER, ("host" + std::to_string(i)).c_str());
    std::vector<std::string> items = Items();
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items.front(), "host11");
    EXPECT_EQ(items.back(), "host2");
}

TEST_F(ComboTest, TypedTextCommitsOnEnterAndOnLeavingTheField)
{
    auto* field = qobject_cast<QLineEdit*>(ControlWidget(main, SERVER));
    ASSERT_NE(field, nullptr);
    QWidget* window = PanelWidget(main);
    // The window has to be active for setFocus to move keyboard focus, which the focus-out commits
    // below depend on.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    field->setFocus();
    QTest::keyClicks(field, "10.0.0.1");
    // Typing alone changes the text but raises no commit.
    EXPECT_EQ(Count(main, SERVER, EVENT_COMMIT), 0);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(Count(main, SERVER, EVENT_COMMIT), 1);
    EXPECT_EQ(Text(main, SERVER), "10.0.0.1");
    // Leaving after an edit commits; leaving without one does not.
    QTest::keyClicks(field, "9");
    // Leaving the field after an edit commits (count 2). Leaving again without an edit adds
    // nothing.
    ControlWidget(main, INT_NUM)->setFocus();
    EXPECT_EQ(Count(main, SERVER, EVENT_COMMIT), 2);
    field->setFocus();
    ControlWidget(main, INT_NUM)->setFocus();
    EXPECT_EQ(Count(main, SERVER, EVENT_COMMIT), 2);
    // The field's limit of 20 characters holds for typing.
    field->setFocus();
    // Selecting all first makes the typing replace the old text, so the cut is measured from an
    // empty field.
    field->selectAll();
    QTest::keyClicks(field, "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(field->text().toStdString(), "abcdefghijklmnopqrst");
}

TEST_F(ComboTest, DropDownVisibilityIsItsOwn)
{
    int v = 0;
    // The list's visibility is separate from the field's and starts visible.
    EXPECT_EQ(Combo_GetComboAttribute(main, SERVER, ATTR_VISIBLE, &v), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(Combo_SetComboAttribute(main, SERVER, ATTR_VISIBLE, 0), 0);
    EXPECT_EQ(Combo_GetComboAttribute(main, SERVER, ATTR_VISIBLE, &v), 0);
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(ControlWidget(main, SERVER)->isVisible()); // the field stays
    Combo_InsertComboItem(main, SERVER, 0, "x");
    // While the list is hidden, choosing an entry is refused even though the entry exists.
    EXPECT_EQ(ui_test::ChooseComboItem(main, SERVER, 0), UIE_REFUSED);
    // The generic visibility attribute hides the field itself.
    SetCtrlAttribute(main, SERVER, ATTR_VISIBLE, 0);
    EXPECT_FALSE(ControlWidget(main, SERVER)->isVisible());

    EXPECT_EQ(Combo_SetComboAttribute(main, SERVER, ATTR_FRAME_COLOR, 0xE0E0E0), 0);
    EXPECT_EQ(Combo_GetComboAttribute(main, SERVER, ATTR_FRAME_COLOR, &v), 0);
    EXPECT_EQ(v, 0xE0E0E0);
    // The item count can be read but not set.
    EXPECT_EQ(Combo_SetComboAttribute(main, SERVER, ATTR_COMBO_ITEM_COUNT, 3), UIE_BAD_ATTRIBUTE);
}

// Fixture for the password tests. It loads panel 3, turns its control 3 into a password control
// with a 20-character limit and a '*' mask, installs the panel as a popup and focuses the field.
class PasswordTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        popup = Load(0, 3);
        ASSERT_GT(popup, 0);
        // The conversion has to come first, because password attributes are refused on a control
        // that was never converted.
        ASSERT_EQ(PasswordCtrl_ConvertFromString(popup, 3), 0);
        ASSERT_EQ(PasswordCtrl_SetAttribute(popup, 3, ATTR_PASSWORD_MAX_LENGTH, 20), 0);
        ASSERT_EQ(PasswordCtrl_SetAttribute(popup, 3, ATTR_PASSWORD_MASK_CHARACTER, '*'), 0);
        InstallPopup(popup);
        field = qobject_cast<QLineEdit*>(ControlWidget(popup, 3));
        ASSERT_NE(field, nullptr);
        field->setFocus();
    }

    // Reads the real typed text, not the mask. 32 bytes holds the 20-character limit plus its
    // terminator.
    std::string Value()
    {
        char buffer[32];
        EXPECT_EQ(PasswordCtrl_GetAttribute(popup, 3, ATTR_PASSWORD_VAL, buffer, sizeof buffer), 0);
        return buffer;
    }

    int popup = 0;
    QLineEdit* field = nullptr;
};

TEST_F(PasswordTest, TypedCharactersShowAsTheMask)
{
    QTest::keyClicks(field, "secret");
    EXPECT_EQ(Value(), "secret");
    EXPECT_EQ(field->displayText(), "******");
    EXPECT_EQ(Text(popup, 3), "******"); // the generic value never shows the text
    EXPECT_EQ(ui_test::Ctrl(popup, 3).text, "******");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(EventsOf(popup, 3), std::vector<int>{EVENT_COMMIT});

    // The mask can also be given as a one-character string. The shown text is redrawn at once,
    // while the value stays the same.
    EXPECT_EQ(PasswordCtrl_SetAttribute(popup, 3, ATTR_PASSWORD_MASK_CHARACTER, "#"), 0);
    EXPECT_EQ(field->displayText(), "######");
    // Setting an empty string clears the value.
    EXPECT_EQ(PasswordCtrl_SetAttribute(popup, 3, ATTR_PASSWORD_VAL, ""), 0);
    EXPECT_EQ(Value(), "");
    // A mask of more than one character is refused.
    EXPECT_EQ(PasswordCtrl_SetAttribute(popup, 3, ATTR_PASSWORD_MASK_CHARACTER, "##"),
              UIE_BAD_VALUE);
}

TEST_F(PasswordTest, LengthIsLimited)
{
    QTest::keyClicks(field, "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(Value(), "abcdefghijklmnopqrst");
    // A value set by the program that is longer than the limit is accepted and kept to 20
    // characters.
    EXPECT_EQ(PasswordCtrl_SetAttribute(popup, 3, ATTR_PASSWORD_VAL, "0123456789012345678901234"),
              0);
    EXPECT_EQ(Value().size(), 20u);
    // A short buffer gets a cut, terminated text.
    char small[4];
    // A 4-byte buffer holds 3 characters and the terminator.
    EXPECT_EQ(PasswordCtrl_GetAttribute(popup, 3, ATTR_PASSWORD_VAL, small, sizeof small), 0);
    EXPECT_STREQ(small, "012");
    // Control 2 of the popup is not a password control.
    EXPECT_LT(PasswordCtrl_GetAttribute(popup, 2, ATTR_PASSWORD_VAL, small, sizeof small), 0);
    // A fresh copy of panel 1, where SERVER was never converted.
    int main = Load(0, 1);
    EXPECT_LT(PasswordCtrl_SetAttribute(main, SERVER, ATTR_PASSWORD_VAL, "x"), 0); // not converted
}
