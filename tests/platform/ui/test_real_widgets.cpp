// A few clicks and keys on the real widgets, to prove the binding of Qt's input
// to the events.
#include "ui_fixture.h"

#include "platform/ui/ui_internal.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

class RealWidgetsTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        main = Load(0, 1);
        ASSERT_GT(main, 0);
        DisplayPanel(main);
        window = PanelWidget(main);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    QWidget* W(int control) { return ControlWidget(main, control); }
    int main = 0;
    QWidget* window = nullptr;
};

TEST_F(RealWidgetsTest, ClickingAButtonCommits)
{
    QTest::mouseClick(W(BUTTON), Qt::LeftButton);
    EXPECT_EQ(EventsOf(main, BUTTON), (std::vector<int>{EVENT_LEFT_CLICK, EVENT_COMMIT}));
    // The click carries its place in panel units (QTest clicks the centre pixel).
    EXPECT_EQ(Events()[0].data1, 10 + 12);
    EXPECT_EQ(Events()[0].data2, 10 + 39);
}

TEST_F(RealWidgetsTest, ShortcutKeysCommitTheirButtons)
{
    QTest::keyClick(window, Qt::Key_F9);
    EXPECT_EQ(EventsOf(main, BUTTON), std::vector<int>{EVENT_COMMIT});
    // The dimmed button's key does nothing.
    QTest::keyClick(window, Qt::Key_F10);
    EXPECT_TRUE(EventsOf(main, DIMMED_BUTTON).empty());
    SetCtrlAttribute(main, DIMMED_BUTTON, ATTR_DIMMED, 0);
    QTest::keyClick(window, Qt::Key_F10);
    EXPECT_EQ(EventsOf(main, DIMMED_BUTTON), std::vector<int>{EVENT_COMMIT});
    // Keys of buttons on a page work in the whole window.
    int page0 = 0;
    GetPanelHandleFromTabPage(main, TAB, 0, &page0);
    QTest::keyClick(window, Qt::Key_F11);
    EXPECT_EQ(EventsOf(page0, 2), std::vector<int>{EVENT_COMMIT});
}

TEST_F(RealWidgetsTest, RightClicksAndDoubleClicks)
{
    QTest::mouseClick(W(BUTTON), Qt::RightButton);
    EXPECT_EQ(EventsOf(main, BUTTON), std::vector<int>{EVENT_RIGHT_CLICK});
    // A text box: no menu of its own, the right double-click comes through.
    QWidget* log = W(LOG);
    QWidget* viewport = log->findChild<QWidget*>("qt_scrollarea_viewport");
    ASSERT_NE(viewport, nullptr);
    QTest::mouseClick(viewport, Qt::RightButton);
    QTest::mouseDClick(viewport, Qt::RightButton);
    std::vector<int> logEvents = EventsOf(main, LOG);
    ASSERT_FALSE(logEvents.empty());
    EXPECT_EQ(logEvents.back(), EVENT_RIGHT_DOUBLE_CLICK);
    // The panel itself, away from its controls.
    QTest::mouseClick(window, Qt::RightButton, {}, QPoint(595, 150));
    EXPECT_EQ(EventsOf(main, 0), std::vector<int>{EVENT_RIGHT_CLICK});
    // Clicks on a control do not also reach the panel; a dimmed control stays silent.
    Events().clear();
    QTest::mouseClick(W(MSG), Qt::LeftButton);
    QTest::mouseClick(W(DIMMED_BUTTON), Qt::LeftButton);
    QTest::mouseClick(W(DIMMED_BUTTON), Qt::RightButton);
    EXPECT_EQ(Events(), (std::vector<Ev>{{main, MSG, EVENT_LEFT_CLICK, 110 + 9, 370 + 59}}));
}

TEST_F(RealWidgetsTest, TogglesNumericsAndRings)
{
    QTest::mouseClick(W(TOGGLE), Qt::LeftButton);
    EXPECT_EQ(EventsOf(main, TOGGLE),
              (std::vector<int>{EVENT_LEFT_CLICK, EVENT_VAL_CHANGED, EVENT_COMMIT}));
    EXPECT_EQ(ui_test::Ctrl(main, TOGGLE).value, 0);
    // In indicator mode the click tells of itself and changes nothing.
    SetCtrlAttribute(main, TOGGLE, ATTR_CTRL_MODE, VAL_INDICATOR);
    Events().clear();
    QTest::mouseClick(W(TOGGLE), Qt::LeftButton);
    EXPECT_EQ(EventsOf(main, TOGGLE), std::vector<int>{EVENT_LEFT_CLICK});
    EXPECT_EQ(ui_test::Ctrl(main, TOGGLE).value, 0);
    EXPECT_FALSE(static_cast<QPushButton*>(W(TOGGLE))->isChecked());

    // A spin arrow (the Up key) steps and commits.
    W(INT_NUM)->setFocus();
    QTest::keyClick(W(INT_NUM), Qt::Key_Up);
    EXPECT_EQ(ui_test::Ctrl(main, INT_NUM).value, 8);
    EXPECT_EQ(EventsOf(main, INT_NUM), std::vector<int>{EVENT_COMMIT});
    // Typed text commits with Enter.
    auto* box = static_cast<QAbstractSpinBox*>(W(DOUBLE_NUM));
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, "-3.25");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(ui_test::Ctrl(main, DOUBLE_NUM).value, -3.25);
    EXPECT_EQ(ui_test::Ctrl(main, DOUBLE_NUM).text, "-3.25");
    EXPECT_EQ(Count(main, DOUBLE_NUM, EVENT_COMMIT), 1);
    // An indicator refuses typing.
    SetCtrlAttribute(main, INT_NUM, ATTR_CTRL_MODE, VAL_INDICATOR);
    QTest::keyClick(W(INT_NUM), Qt::Key_Up);
    EXPECT_EQ(ui_test::Ctrl(main, INT_NUM).value, 8);

    auto* ring = static_cast<QComboBox*>(W(RING));
    ring->setFocus();
    QTest::keyClick(ring, Qt::Key_Down);
    EXPECT_EQ(ui_test::Ctrl(main, RING).value, 4);
    EXPECT_EQ(Count(main, RING, EVENT_COMMIT), 1);
}

TEST_F(RealWidgetsTest, TheCloseBoxTellsThePanelAndTheWindowStays)
{
    window->close();
    EXPECT_EQ(EventsOf(main, 0), std::vector<int>{EVENT_CLOSE});
    EXPECT_TRUE(window->isVisible());
}

TEST_F(RealWidgetsTest, ClickingATabChangesThePage)
{
    auto* tabs = static_cast<QTabWidget*>(W(TAB));
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    int index = -1;
    GetActiveTabPage(main, TAB, &index);
    EXPECT_EQ(index, 2);
    ASSERT_EQ(Count(main, TAB, EVENT_ACTIVE_TAB_CHANGE), 1);
    EXPECT_EQ(Events().back(), (Ev{main, TAB, EVENT_ACTIVE_TAB_CHANGE, 0, 2}));
}

TEST_F(RealWidgetsTest, APanelMayDiscardItselfFromItsButton)
{
    int child = Load(main, 2);
    DisplayPanel(child);
    Reaction() = [child](const Ev& e) {
        if (e.event == EVENT_COMMIT)
            DiscardPanel(child);
    };
    QTest::mouseClick(ControlWidget(child, 2), Qt::LeftButton);
    EXPECT_FALSE(ui_test::PanelInfo(child).exists);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ui_test::RunFor(5);
}
