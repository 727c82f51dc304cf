// Shared fixture of the user-interface tests: a callback table that records
// every event, the test resource file and a clean run-time per test.
#pragma once

#include "platform/ui/test_driver.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

struct Ev {
    int panel;
    int control; // 0 for panel events
    int event;
    int data1;
    int data2;
    bool operator==(const Ev&) const = default;
};

inline std::vector<Ev>& Events()
{
    static std::vector<Ev> events;
    return events;
}

// Runs inside the callback, after the event is recorded.
inline std::function<void(const Ev&)>& Reaction()
{
    static std::function<void(const Ev&)> reaction;
    return reaction;
}

inline int CtrlCb(int panel, int control, int event, void*, int d1, int d2)
{
    Ev e{panel, control, event, d1, d2};
    Events().push_back(e);
    if (Reaction())
        Reaction()(e);
    return 0;
}

inline int PanelCb(int panel, int event, void*, int d1, int d2)
{
    Ev e{panel, 0, event, d1, d2};
    Events().push_back(e);
    if (Reaction())
        Reaction()(e);
    return 0;
}

inline CallbackTable TestTable()
{
    CallbackTable t;
    t.controls = {{"CtrlCb", &CtrlCb}};
    t.panels = {{"PanelCb", &PanelCb}};
    return t;
}

class UiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static char name[] = "test_ui";
        static char* argv[] = {name, nullptr};
        ASSERT_EQ(InitRunTime(1, argv, TestTable()), 1);
        ui_test::Enable();
        SetProjectDirOverride(UI_TEST_DATA_DIR);
        Events().clear();
        Reaction() = nullptr;
    }

    void TearDown() override
    {
        Reaction() = nullptr;
        ui_test::Reset();
        SetProjectDirOverride(nullptr);
    }

    static int Load(int parent, int id) { return LoadPanel(parent, "test_panels.uir", id); }

    static int Count(int panel, int control, int event)
    {
        int n = 0;
        for (const Ev& e : Events())
            n += e.panel == panel && e.control == control && e.event == event;
        return n;
    }

    // The events of one control (or of a panel, control 0), in order.
    static std::vector<int> EventsOf(int panel, int control)
    {
        std::vector<int> out;
        for (const Ev& e : Events())
            if (e.panel == panel && e.control == control)
                out.push_back(e.event);
        return out;
    }

    static std::string Text(int panel, int control)
    {
        char buffer[2048];
        EXPECT_EQ(GetCtrlVal(panel, control, buffer, sizeof buffer), 0);
        return buffer;
    }
};

// Control ids of the main test panel (panel 1 of test_panels.uir).
enum : int {
    BUTTON = 2, TOGGLE = 3, DOUBLE_NUM = 4, INT_NUM = 5, SERVER = 6, LOG = 7, RING = 8,
    LED = 9, MSG = 10, DECO = 11, SLIDE = 12, TAB = 13, GRAPH = 14, STRIP = 15,
    PICTURE = 16, UNSIGNED_NUM = 17, DIMMED_BUTTON = 18
};
