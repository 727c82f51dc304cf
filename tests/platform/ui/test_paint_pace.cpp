// Repaints held to the screen's pace: a tight loop of value updates does not
// repaint per round, and the last state is still painted once the loop rests.
#include "ui_fixture.h"

#include "platform/graph/strip_chart_widget.h"
#include "platform/ui/ui_internal.h"

#include <QEvent>
#include <QLineEdit>
#include <QObject>

#include <functional>
#include <memory>

namespace {

// Counts the paints of a widget and notes the state each one drew.
class PaintRecorder : public QObject {
public:
    PaintRecorder(QWidget* w, std::function<std::string()> state) : state_(std::move(state))
    {
        w->installEventFilter(this);
    }
    int paints = 0;
    std::string lastPainted;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++paints;
            lastPainted = state_();
        }
        return false;
    }

private:
    std::function<std::string()> state_;
};

void ProcessFor(double seconds)
{
    const double t0 = Timer();
    while (Timer() - t0 < seconds)
        ProcessSystemEvents();
}

} // namespace

class PaintPaceTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        main = Load(0, 1);
        ASSERT_GT(main, 0);
        DisplayPanel(main);
        ProcessFor(0.05); // the first paint of the window
        auto* edit = ControlWidget(main, INT_NUM)->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        strip = static_cast<StripChartWidget*>(ControlWidget(main, STRIP));
        recorders.push_back(std::make_unique<PaintRecorder>(
            edit, [edit] { return edit->text().toStdString(); }));
        recorders.push_back(std::make_unique<PaintRecorder>(ControlWidget(main, LED), [this] {
            int on = -1;
            GetCtrlVal(main, LED, &on);
            return std::to_string(on);
        }));
        recorders.push_back(std::make_unique<PaintRecorder>(strip, [this] {
            auto v = strip->traceValues(1);
            return v.empty() ? std::string() : std::to_string(static_cast<int>(v.back()));
        }));
    }

    void TearDown() override
    {
        recorders.clear();
        DiscardPanel(main);
        UiTest::TearDown();
    }

    // Updates every recorded control in round i, with a wait between rounds.
    void Round(int i)
    {
        SetCtrlVal(main, INT_NUM, i % 100);
        SetCtrlVal(main, LED, i % 2);
        const double values[2] = {static_cast<double>(i), static_cast<double>(-i)};
        PlotStripChart(main, STRIP, values, 2, 0, 0, VAL_DOUBLE);
        ProcessSystemEvents();
    }

    // What each recorder should have drawn last: the controls' present state.
    std::vector<std::string> Expected() const
    {
        int on = -1;
        GetCtrlVal(main, LED, &on);
        auto v = strip->traceValues(1);
        return {Text(main, INT_NUM), std::to_string(on), std::to_string(static_cast<int>(v.back()))};
    }

    int main = 0;
    StripChartWidget* strip = nullptr;
    std::vector<std::unique_ptr<PaintRecorder>> recorders;
};

TEST_F(PaintPaceTest, ATightLoopRepaintsLessThanOncePerRoundAndEndsOnTheLastState)
{
    constexpr int rounds = 400;
    for (int i = 0; i < rounds; ++i)
        Round(i);
    Round(1263); // the last state: 63, on, -1263
    ProcessFor(0.05);
    const std::vector<std::string> expected = Expected();
    ASSERT_EQ(expected[0], "63");
    for (size_t k = 0; k < recorders.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_GT(recorders[k]->paints, 0);
        EXPECT_LT(recorders[k]->paints, rounds / 2); // coalesced, not one per round
        EXPECT_EQ(recorders[k]->lastPainted, expected[k]);
    }
}

TEST_F(PaintPaceTest, AHeldRepaintStillArrivesWithoutFurtherUpdates)
{
    // Two updates in quick succession: the second one's repaint is held back.
    Round(10);
    Round(11);
    for (auto& r : recorders)
        r->paints = 0;
    Round(12);
    ProcessFor(0.05);
    const std::vector<std::string> expected = Expected();
    for (size_t k = 0; k < recorders.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_GE(recorders[k]->paints, 1);
        EXPECT_EQ(recorders[k]->lastPainted, expected[k]);
    }
}

TEST_F(PaintPaceTest, GrabbingDrawsThePresentStateWhileARepaintIsHeld)
{
    for (int i = 0; i < 50; ++i)
        Round(i);
    Round(1277);
    // No events processed since: the window's repaint may still be held.
    QImage shot = PanelWidget(main)->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    const std::vector<std::string> expected = Expected();
    for (size_t k = 0; k < recorders.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(recorders[k]->lastPainted, expected[k]);
    }
}
