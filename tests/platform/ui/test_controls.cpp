// Control values, conversions, attributes, modes and dimming.
#include "ui_fixture.h"

#include "platform/ui/ui_internal.h"
#include "platform/ui/widgets.h"
#include "tests/read_guard.h"

#include <QComboBox>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QFontInfo>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

// Fixture that loads panel 1 and displays it before each test. The tests that check a widget's
// visibility or focus need the panel on screen.
class ControlsTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        main = Load(0, 1);
        ASSERT_GT(main, 0);
        ASSERT_EQ(DisplayPanel(main), 0);
    }
    int main = 0;
};

TEST_F(ControlsTest, TextBoxAppendsOnSetAndReplacesOnReset)
{
    // The resource starts LOG with "start\n". Each set appends exactly the given text with no
    // separator added: "start\n" + "one" + " two\n\n".
    EXPECT_EQ(Text(main, LOG), "start\n");
    EXPECT_EQ(SetCtrlVal(main, LOG, "one"), 0);
    EXPECT_EQ(SetCtrlVal(main, LOG, " two\n\n"), 0);
    EXPECT_EQ(Text(main, LOG), "start\none two\n\n");
    // A reset replaces the whole contents; an empty string leaves the box empty.
    EXPECT_EQ(ResetTextBox(main, LOG, "fresh"), 0);
    EXPECT_EQ(Text(main, LOG), "fresh");
    EXPECT_EQ(ResetTextBox(main, LOG, ""), 0);
    EXPECT_EQ(Text(main, LOG), "");
    // A string control is replaced, never appended to.
    EXPECT_EQ(SetCtrlVal(main, SERVER, "a"), 0);
    EXPECT_EQ(SetCtrlVal(main, SERVER, "b"), 0);
    EXPECT_EQ(Text(main, SERVER), "b");
}

TEST_F(ControlsTest, TextIsCutToTheBufferWithoutSplittingACharacter)
{
    ASSERT_EQ(SetCtrlVal(main, SERVER, "ab\xC3\xA4"), 0); // "abä": 4 bytes
    char small[4];
    // A 4-byte buffer leaves room for 3 bytes. The third would be the first half of the two-byte
    // character, so the cut stops after "ab".
    EXPECT_EQ(GetCtrlVal(main, SERVER, small, sizeof small), 0);
    EXPECT_STREQ(small, "ab");
    char one[1];
    // A 1-byte buffer only has room for the terminator, so the result is an empty string.
    EXPECT_EQ(GetCtrlVal(main, SERVER, one, sizeof one), 0);
    EXPECT_STREQ(one, "");
    // A size of 0 has no room even for the terminator and is refused.
    EXPECT_EQ(GetCtrlVal(main, SERVER, one, 0), UIE_BAD_VALUE);
}

TEST_F(ControlsTest, RingValuesLabelsAndAValueWithoutItem)
{
    int v = -1;
    // The starting value 1 and its label "19200" come from the resource.
    EXPECT_EQ(GetCtrlVal(main, RING, &v), 0);
    EXPECT_EQ(v, 1); // the resource's default
    EXPECT_EQ(Text(main, RING), "19200");
    EXPECT_EQ(SetCtrlVal(main, RING, 4), 0);
    EXPECT_EQ(GetCtrlVal(main, RING, &v), 0);
    EXPECT_EQ(v, 4);
    EXPECT_EQ(Text(main, RING), "115200");
    // A value that no item has stays the ring's value and shows as its number.
    EXPECT_EQ(SetCtrlVal(main, RING, 9), 0);
    EXPECT_EQ(GetCtrlVal(main, RING, &v), 0);
    EXPECT_EQ(v, 9);
    EXPECT_EQ(Text(main, RING), "9");
    auto* ring = qobject_cast<QComboBox*>(ControlWidget(main, RING));
    ASSERT_NE(ring, nullptr);
    // With no matching item, nothing is selected and the number is shown as the placeholder.
    EXPECT_EQ(ring->currentIndex(), -1);
    EXPECT_EQ(ring->placeholderText(), "9");
    // The user picks items only.
    EXPECT_EQ(ui_test::SetValueAndCommit(main, RING, 7.0), UIE_NOT_FOUND);
    EXPECT_EQ(ui_test::SetValueAndCommit(main, RING, 0.0), 0);
    EXPECT_EQ(EventsOf(main, RING), std::vector<int>{EVENT_COMMIT});
    EXPECT_EQ(ring->currentIndex(), 0);
    // A string sets the ring by the item label: "115200" selects the item with value 4.
    EXPECT_EQ(SetCtrlVal(main, RING, "115200"), 0);
    EXPECT_EQ(GetCtrlVal(main, RING, &v), 0);
    EXPECT_EQ(v, 4);
}

TEST_F(ControlsTest, NumericReadingsConvertToTheCallersType)
{
    struct Case {
        int control;
        double set;
        int asInt;
        unsigned short asUShort;
        double asDouble;
    };
    // Each row sets a double and reads it back as int, unsigned short and double. The control
    // first coerces to its range, then the reading truncates toward zero, floors at 0 and caps at
    // 65535 for unsigned short. Example: 65537 on UNSIGNED_NUM reads 65537 as int but 65535 as
    // unsigned short.
    const Case cases[] = {
        {DOUBLE_NUM, 2.7, 2, 2, 2.7},      // toward zero
        {DOUBLE_NUM, -2.7, -2, 0, -2.7},   // toward zero; held at 0 for unsigned
        {DOUBLE_NUM, 25.0, 10, 10, 10.0},  // coerced to the range -10..10
        {INT_NUM, 42.9, 42, 42, 42.0},     // an int control keeps whole numbers
        {INT_NUM, -5, 0, 0, 0.0},          // range 0..100
        {UNSIGNED_NUM, 65537, 65537, 65535, 65537.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "control " << c.control << " set " << c.set);
        ASSERT_EQ(SetCtrlVal(main, c.control, c.set), 0);
        int i = 0;
        unsigned short us = 0;
        double d = 0;
        unsigned u = 0;
        EXPECT_EQ(GetCtrlVal(main, c.control, &i), 0);
        EXPECT_EQ(GetCtrlVal(main, c.control, &us), 0);
        EXPECT_EQ(GetCtrlVal(main, c.control, &d), 0);
        EXPECT_EQ(GetCtrlVal(main, c.control, &u), 0);
        EXPECT_EQ(i, c.asInt);
        EXPECT_EQ(us, c.asUShort);
        EXPECT_DOUBLE_EQ(d, c.asDouble);
    }
    // Strings have no number to give.
    int i;
    // Errors are told apart: a string control gives UIE_BAD_VALUE, an unknown control
    // UIE_BAD_CONTROL, an unknown panel UIE_BAD_PANEL.
    EXPECT_EQ(GetCtrlVal(main, SERVER, &i), UIE_BAD_VALUE);
    EXPECT_EQ(GetCtrlVal(main, 77, &i), UIE_BAD_CONTROL);
    EXPECT_EQ(GetCtrlVal(4242, 2, &i), UIE_BAD_PANEL);
}

TEST_F(ControlsTest, NumericTextFollowsPrecisionAndKeepsTheFullValue)
{
    ASSERT_EQ(SetCtrlVal(main, DOUBLE_NUM, 2.345678), 0);
    // At the default precision of 2, 2.345678 shows as "2.35". Precision changes only the text,
    // and the read value keeps every digit.
    EXPECT_EQ(Text(main, DOUBLE_NUM), "2.35");
    EXPECT_EQ(SetCtrlAttribute(main, DOUBLE_NUM, ATTR_PRECISION, 4), 0);
    EXPECT_EQ(Text(main, DOUBLE_NUM), "2.3457");
    double d = 0;
    EXPECT_EQ(GetCtrlVal(main, DOUBLE_NUM, &d), 0);
    EXPECT_DOUBLE_EQ(d, 2.345678);
    // A tiny coefficient stays readable instead of showing as zero.
    ASSERT_EQ(SetCtrlVal(main, DOUBLE_NUM, 1.25e-7), 0);
    // At precision 4, 1.25e-7 would read 0.0000; the exponent form keeps four digits after the
    // point.
    EXPECT_EQ(Text(main, DOUBLE_NUM), "1.2500e-07");
    ASSERT_EQ(SetCtrlVal(main, DOUBLE_NUM, -0.00001), 0);
    EXPECT_EQ(SetCtrlAttribute(main, DOUBLE_NUM, ATTR_PRECISION, 2), 0);
    // The exponent form also applies to small negative values and follows the precision: 2 gives
    // "-1.00e-05".
    EXPECT_EQ(Text(main, DOUBLE_NUM), "-1.00e-05");
    // 99 is out of the precision range. A string control has no precision attribute.
    EXPECT_EQ(SetCtrlAttribute(main, DOUBLE_NUM, ATTR_PRECISION, 99), UIE_BAD_VALUE);
    EXPECT_EQ(SetCtrlAttribute(main, SERVER, ATTR_PRECISION, 2), UIE_BAD_ATTRIBUTE);
}

namespace {

// What a numeric field shows now, and whether it fits the field's text area.
struct Shown {
    QString text;
    bool fits = false;
    int pixels = 0;
};
// grab() renders the widget off screen so the fitting runs. The inner edit's text and font size
// are then read, and the text counts as fitting if its width is at most the contents width less a
// 4-pixel margin.
Shown ShownIn(int panel, int control)
{
    // The cast assumes a numeric control; call this only with those.
    auto* box = static_cast<NumericBox*>(ControlWidget(panel, control));
    box->grab();  // the text is fitted as it is drawn
    QLineEdit* e = box->edit();
    Shown s;
    s.text = e->text();
    s.pixels = QFontInfo(e->font()).pixelSize();
    s.fits = QFontMetrics(e->font()).horizontalAdvance(s.text) <= e->contentsRect().width() - 4;
    return s;
}

} // namespace

// A number cut at the field's edge reads as another number (7.7645e-07 as
// ".7645e-07"): a field too narrow shows the whole value in a smaller font, with
// fewer digits, or as a row of '#', and the value itself stays whole.
TEST_F(ControlsTest, NumericFieldsShowTheWholeValueOrAnOverflowMark)
{
    // Each row sets the precision (unless -1), width and value, then checks that the shown text
    // fits, uses a font of at least 8 pixels and is one of the accepted forms, while the read
    // value stays whole.
    struct Case {
        const char* name;
        int control;
        int precision; // -1: as it is
        double value;
        int width;     // resource units
        const char* full;
        std::vector<std::string> shown; // any of these (the font size aside)
    } cases[] = {
        {"fits as it is", DOUBLE_NUM, 4, 7.7645e-07, 120, "7.7645e-07", {"7.7645e-07"}},
        {"smaller font", DOUBLE_NUM, 4, 7.7645e-07, 76, "7.7645e-07", {"7.7645e-07"}},
        {"fewer digits", DOUBLE_NUM, 4, 7.7645e-07, 50, "7.7645e-07",
         {"7.765e-07", "7.764e-07", "7.76e-07", "7.8e-07", "8e-07"}},
        {"fewer decimals", DOUBLE_NUM, 3, -5.3425, 40, "-5.343", {"-5.34", "-5.3", "-5"}},
        {"an integer has no fewer digits", UNSIGNED_NUM, -1, 65535, 28, "65535", {"#"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.precision >= 0) {
            ASSERT_EQ(SetCtrlAttribute(main, c.control, ATTR_PRECISION, c.precision), 0);
        }
        ASSERT_EQ(SetCtrlAttribute(main, c.control, ATTR_WIDTH, c.width), 0);
        ASSERT_EQ(SetCtrlVal(main, c.control, c.value), 0);
        const Shown s = ShownIn(main, c.control);
        const std::string text = s.text.toStdString();
        EXPECT_TRUE(s.fits) << text;
        EXPECT_GE(s.pixels, 8);
        // For the integer row any non-empty run made only of '#' passes, whatever its length.
        if (c.shown.front() == "#") {
            EXPECT_TRUE(!s.text.isEmpty() && s.text.count('#') == s.text.size()) << text;
        } else {
            EXPECT_NE(std::find(c.shown.begin(), c.shown.end(), text), c.shown.end()) << text;
        }
        // What the program reads stays the whole value.
        EXPECT_EQ(Text(main, c.control), c.full);
        double d = 0;
        EXPECT_EQ(GetCtrlVal(main, c.control, &d), 0);
        EXPECT_DOUBLE_EQ(d, c.value);
    }

    // The user edits the whole value, not the shortened one; leaving the field shows it fitted again.
    ASSERT_EQ(SetCtrlAttribute(main, DOUBLE_NUM, ATTR_PRECISION, 4), 0);
    // Width 50 is the "fewer digits" case, so the fitted text differs from the full one, as the
    // next check requires.
    ASSERT_EQ(SetCtrlAttribute(main, DOUBLE_NUM, ATTR_WIDTH, 50), 0);
    ASSERT_EQ(SetCtrlVal(main, DOUBLE_NUM, 7.7645e-07), 0);
    const std::string fitted = ShownIn(main, DOUBLE_NUM).text.toStdString();
    ASSERT_NE(fitted, "7.7645e-07");
    QWidget* window = PanelWidget(main);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Taking focus swaps the fitted text for the full value, so an edit starts from every digit.
    ControlWidget(main, DOUBLE_NUM)->setFocus();
    EXPECT_EQ(ShownIn(main, DOUBLE_NUM).text.toStdString(), "7.7645e-07");
    QTest::keyClick(ControlWidget(main, DOUBLE_NUM), Qt::Key_Return);
    double d = 0;
    EXPECT_EQ(GetCtrlVal(main, DOUBLE_NUM, &d), 0);
    EXPECT_DOUBLE_EQ(d, 7.7645e-07); // Enter on the untouched field keeps every digit
    // When focus leaves, the field is fitted again and shows the same shortened text as before.
    ControlWidget(main, INT_NUM)->setFocus();
    EXPECT_EQ(ShownIn(main, DOUBLE_NUM).text.toStdString(), fitted);
}

// Spin arrows and a ring's arrow keep their proportion to the text when the window grows.
TEST_F(ControlsTest, ArrowsGrowWithTheWindow)
{
    // Measures the width of the spin box's up button and of the ring's arrow from the current
    // style, with options built from each widget's current size.
    auto arrows = [this] {
        auto* box = static_cast<QAbstractSpinBox*>(ControlWidget(main, INT_NUM));
        QStyleOptionSpinBox o;
        o.initFrom(box);
        o.rect = box->rect();
        o.frame = true;
        o.buttonSymbols = QAbstractSpinBox::UpDownArrows;
        o.subControls = QStyle::SC_All;
        auto* ring = qobject_cast<QComboBox*>(ControlWidget(main, RING));
        QStyleOptionComboBox r;
        r.initFrom(ring);
        r.rect = ring->rect();
        r.frame = true;
        r.subControls = QStyle::SC_All;
        return std::pair{box->style()->subControlRect(QStyle::CC_SpinBox, &o, QStyle::SC_SpinBoxUp, box).width(),
                         ring->style()->subControlRect(QStyle::CC_ComboBox, &r, QStyle::SC_ComboBoxArrow, ring).width()};
    };
    const auto [spin, ring] = arrows();
    ASSERT_GT(spin, 0);
    ASSERT_GT(ring, 0);
    // 150 % of the panel's size, so both widths should grow by 1.5 within 2 pixels. For example, a
    // 16-pixel arrow should land between 22 and 26.
    ASSERT_EQ(SetPanelSize(main, 600, 900), 0); // 150 %
    const auto [spin15, ring15] = arrows();
    EXPECT_NEAR(spin15, 1.5 * spin, 2.0);
    EXPECT_NEAR(ring15, 1.5 * ring, 2.0);
}

TEST_F(ControlsTest, IndicatorModeRefusesInputButStillTellsOfClicks)
{
    // Indicator mode makes the control not operable. User commits are refused and the value stays
    // at the resource's 1.5.
    ASSERT_EQ(SetCtrlAttribute(main, DOUBLE_NUM, ATTR_CTRL_MODE, VAL_INDICATOR), 0);
    EXPECT_FALSE(ui_test::Ctrl(main, DOUBLE_NUM).operable);
    EXPECT_EQ(ui_test::Commit(main, DOUBLE_NUM), UIE_REFUSED);
    EXPECT_EQ(ui_test::SetValueAndCommit(main, DOUBLE_NUM, 3.0), UIE_REFUSED);
    double d = 0;
    GetCtrlVal(main, DOUBLE_NUM, &d);
    EXPECT_DOUBLE_EQ(d, 1.5);
    EXPECT_EQ(ui_test::RightClick(main, DOUBLE_NUM), 0); // help texts of displays
    EXPECT_EQ(EventsOf(main, DOUBLE_NUM), std::vector<int>{EVENT_RIGHT_CLICK});
    // The program still writes it.
    EXPECT_EQ(SetCtrlVal(main, DOUBLE_NUM, 4.0), 0);
    Events().clear();
    // Events are cleared first so the earlier right-click is not counted. Hot and validate modes
    // each accept one user commit, giving 2.
    for (int mode : {VAL_HOT, VAL_VALIDATE}) {
        ASSERT_EQ(SetCtrlAttribute(main, DOUBLE_NUM, ATTR_CTRL_MODE, mode), 0);
        EXPECT_EQ(ui_test::SetValueAndCommit(main, DOUBLE_NUM, 3.0), 0);
    }
    EXPECT_EQ(Count(main, DOUBLE_NUM, EVENT_COMMIT), 2);
    int mode = -1;
    EXPECT_EQ(GetCtrlAttribute(main, DOUBLE_NUM, ATTR_CTRL_MODE, &mode), 0);
    EXPECT_EQ(mode, VAL_VALIDATE);
    // 5 is not a valid mode value.
    EXPECT_EQ(SetCtrlAttribute(main, DOUBLE_NUM, ATTR_CTRL_MODE, 5), UIE_BAD_VALUE);
    // LEDs are indicators from the resource.
    EXPECT_EQ(ui_test::Commit(main, LED), UIE_REFUSED);
}

TEST_F(ControlsTest, DimmedAndHiddenControlsIgnoreTheUser)
{
    // The button starts dimmed from the resource. Every user path, including its F10 shortcut, is
    // refused and no event is logged.
    EXPECT_EQ(ui_test::Commit(main, DIMMED_BUTTON), UIE_REFUSED);
    EXPECT_EQ(ui_test::LeftClick(main, DIMMED_BUTTON), UIE_REFUSED);
    EXPECT_EQ(ui_test::RightClick(main, DIMMED_BUTTON), UIE_REFUSED);
    EXPECT_EQ(ui_test::PressShortcut(main, "F10"), UIE_REFUSED);
    EXPECT_TRUE(EventsOf(main, DIMMED_BUTTON).empty());
    EXPECT_FALSE(ControlWidget(main, DIMMED_BUTTON)->isEnabled());

    // Once undimmed, the shortcut reaches the button and raises exactly one commit.
    ASSERT_EQ(SetCtrlAttribute(main, DIMMED_BUTTON, ATTR_DIMMED, 0), 0);
    EXPECT_EQ(ui_test::PressShortcut(main, "F10"), 0);
    EXPECT_EQ(EventsOf(main, DIMMED_BUTTON), std::vector<int>{EVENT_COMMIT});

    // A hidden button refuses commits and its F9 shortcut, and reports itself as not visible.
    ASSERT_EQ(SetCtrlAttribute(main, BUTTON, ATTR_VISIBLE, 0), 0);
    EXPECT_EQ(ui_test::Commit(main, BUTTON), UIE_REFUSED);
    EXPECT_EQ(ui_test::PressShortcut(main, "F9"), UIE_REFUSED);
    int visible = 1;
    EXPECT_EQ(GetCtrlAttribute(main, BUTTON, ATTR_VISIBLE, &visible), 0);
    EXPECT_EQ(visible, 0);
    EXPECT_FALSE(ControlWidget(main, BUTTON)->isVisible());

    // Nothing on a hidden panel is within the user's reach.
    int child = Load(main, 2);
    // The child panel is loaded but not shown, so the commit is refused. It is accepted once
    // displayed and refused again after HidePanel.
    EXPECT_EQ(ui_test::Commit(child, 2), UIE_REFUSED);
    DisplayPanel(child);
    EXPECT_EQ(ui_test::Commit(child, 2), 0);
    HidePanel(child);
    EXPECT_EQ(ui_test::Commit(child, 2), UIE_REFUSED);
}

TEST_F(ControlsTest, ToggleChangesItsValueThenCommits)
{
    int v = -1;
    EXPECT_EQ(GetCtrlVal(main, TOGGLE, &v), 0);
    EXPECT_EQ(v, 1);
    // A user toggle changes the value first (1 to 0), then raises value-changed and commit in that
    // order.
    EXPECT_EQ(ui_test::Toggle(main, TOGGLE), 0);
    EXPECT_EQ(GetCtrlVal(main, TOGGLE, &v), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(EventsOf(main, TOGGLE), (std::vector<int>{EVENT_VAL_CHANGED, EVENT_COMMIT}));
    // A callback that switches it back (the RAM selector) sees its new value first.
    Reaction() = [this](const Ev& e) {
        if (e.control == TOGGLE && e.event == EVENT_VAL_CHANGED) {
            int now = -1;
            GetCtrlVal(main, TOGGLE, &now);
            EXPECT_EQ(now, 1);
            SetCtrlVal(main, TOGGLE, 0);
        }
    };
    EXPECT_EQ(ui_test::Toggle(main, TOGGLE), 0);
    EXPECT_EQ(GetCtrlVal(main, TOGGLE, &v), 0);
    EXPECT_EQ(v, 0);
    // BUTTON is not a toggle control.
    EXPECT_EQ(ui_test::Toggle(main, BUTTON), UIE_BAD_CONTROL);
}

TEST_F(ControlsTest, AttributesAndLook)
{
    EXPECT_EQ(SetCtrlAttribute(main, MSG, ATTR_TEXT_COLOR, 0xFF0000), 0);
    EXPECT_EQ(SetCtrlAttribute(main, MSG, ATTR_TEXT_BGCOLOR, 0xFFFFFF), 0);
    EXPECT_EQ(SetCtrlAttribute(main, MSG, ATTR_TEXT_POINT_SIZE, 22), 0);
    int c = 0;
    EXPECT_EQ(GetCtrlAttribute(main, MSG, ATTR_TEXT_COLOR, &c), 0);
    EXPECT_EQ(c, 0xFF0000);
    auto* msg = qobject_cast<QLabel*>(ControlWidget(main, MSG));
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    // 22 points × 96 / 72 = 29.3, rounded down to 29 pixels.
    EXPECT_EQ(msg->font().pixelSize(), 29); // 22 points at 96 dots per inch

    EXPECT_EQ(SetCtrlAttribute(main, BUTTON, ATTR_CMD_BUTTON_COLOR, 0xE0E0E0), 0);
    EXPECT_EQ(GetCtrlAttribute(main, BUTTON, ATTR_CMD_BUTTON_COLOR, &c), 0);
    EXPECT_EQ(c, 0xE0E0E0);
    // The button colour is an attribute of command buttons only.
    EXPECT_EQ(SetCtrlAttribute(main, SERVER, ATTR_CMD_BUTTON_COLOR, 0), UIE_BAD_ATTRIBUTE);
    EXPECT_EQ(SetCtrlAttribute(main, BUTTON, ATTR_LABEL_TEXT, "STOP"), 0);
    char label[16];
    EXPECT_EQ(GetCtrlAttribute(main, BUTTON, ATTR_LABEL_TEXT, label, sizeof label), 0);
    EXPECT_STREQ(label, "STOP");
    EXPECT_EQ(SetCtrlAttribute(main, BUTTON, ATTR_TOP, 100), 0);
    // With the panel at its loaded size, ATTR_TOP maps directly to the widget's y position in
    // pixels.
    EXPECT_EQ(ControlWidget(main, BUTTON)->y(), 100);
    // 999 is no attribute. 0x1000000 is beyond a 24-bit RGB colour.
    EXPECT_EQ(SetCtrlAttribute(main, BUTTON, 999, 1), UIE_BAD_ATTRIBUTE);
    EXPECT_EQ(SetCtrlAttribute(main, BUTTON, ATTR_TEXT_COLOR, 0x1000000), UIE_BAD_VALUE);
}

TEST_F(ControlsTest, TextMessagesShowMarkupAsTyped)
{
    // Info texts come from a settings file and status texts from the sensor.
    int id = NewCtrl(main, CTRL_TEXT_MSG, "", 20, 286);
    ASSERT_GT(id, 0);
    EXPECT_EQ(SetCtrlVal(main, id, "<b>LUMORA</b>"), 0);
    auto* label = qobject_cast<QLabel*>(ControlWidget(main, id));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(Text(main, id), "<b>LUMORA</b>");
}

TEST_F(ControlsTest, UnknownFontNamesDrawInTheDefaultFace)
{
    int id = NewCtrl(main, CTRL_TEXT_MSG, "", 20, 286);
    ASSERT_GT(id, DIMMED_BUTTON);
    // An unknown font name is stored as given but drawn in the same family MSG uses.
    EXPECT_EQ(SetCtrlAttribute(main, id, ATTR_TEXT_FONT, "NIDialog"), 0);
    EXPECT_EQ(SetCtrlAttribute(main, id, ATTR_TEXT_POINT_SIZE, 22), 0);
    EXPECT_EQ(SetCtrlVal(main, id, "LUMORA1-Scope V2.0"), 0);
    EXPECT_EQ(Text(main, id), "LUMORA1-Scope V2.0");
    char font[32];
    EXPECT_EQ(GetCtrlAttribute(main, id, ATTR_TEXT_FONT, font, sizeof font), 0);
    EXPECT_STREQ(font, "NIDialog"); // kept as set
    QWidget* w = ControlWidget(main, id);
    EXPECT_EQ(QFontInfo(w->font()).family(), QFontInfo(ControlWidget(main, MSG)->font()).family());
    // A text made at run time takes the size of its text.
    EXPECT_GT(w->width(), 150);
    int top = 0, left = 0;
    GetCtrlAttribute(main, id, ATTR_TOP, &top);
    GetCtrlAttribute(main, id, ATTR_LEFT, &left);
    EXPECT_EQ(top, 20);
    EXPECT_EQ(left, 286);
    // 99 is not a control type.
    EXPECT_EQ(NewCtrl(main, 99, "", 0, 0), UIE_BAD_VALUE);
}

TEST_F(ControlsTest, ImagesAndTheirFailures)
{
    // A missing path gives UIE_FILE_NOT_FOUND. An existing file that is no image gives
    // UIE_BAD_FILE. A control that is not a picture gives UIE_BAD_CONTROL even with the same file.
    EXPECT_EQ(DisplayImageFile(main, PICTURE, "/nonexistent/Logo.bmp"), UIE_FILE_NOT_FOUND);
    std::string bad = std::string(UI_TEST_DATA_DIR) + "/test_panels.uir";
    EXPECT_EQ(DisplayImageFile(main, PICTURE, bad.c_str()), UIE_BAD_FILE);
    EXPECT_EQ(DisplayImageFile(main, BUTTON, bad.c_str()), UIE_BAD_CONTROL);
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    // A real 8×8 BMP in the temp directory loads without error.
    std::string path = testing::TempDir() + "logo.bmp";
    ASSERT_TRUE(image.save(QString::fromStdString(path), "BMP"));
    EXPECT_EQ(DisplayImageFile(main, PICTURE, path.c_str()), 0);
    // A FIFO in place of the picture is no picture, and nothing waits on it.
    const std::string fifo = testing::TempDir() + "logo-fifo-" + std::to_string(getpid()) + ".bmp";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The guard is armed on the FIFO before the load, and Fired() afterwards shows whether the
    // load was left waiting on it.
    ReadGuard guard(fifo, 10);
    EXPECT_EQ(DisplayImageFile(main, PICTURE, fifo.c_str()), UIE_BAD_FILE);
    guard.Stop();
    EXPECT_FALSE(guard.Fired()) << "the picture's reading waited on the FIFO until the test's bound let it out";
    // The FIFO is removed only after the guard has stopped.
    unlink(fifo.c_str());
}
