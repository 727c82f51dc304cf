// Test steps that wait for the program or the simulated sensor. A step runs from the
// program's event processing as soon as its condition holds; when the bound passes
// first, the test fails at once, saying what it waited for, and its process ends, so
// a test never hangs in a wait that will not end.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/ui/test_driver.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"

namespace wait_step {

// Long enough for a loaded machine; a step that needs it has failed.
constexpr int kBoundMs = 30000;

// Fails the test and ends its process: for a step after which the program's wait
// would not end.
[[noreturn]] inline void FailNow(const std::string& message)
{
    ADD_FAILURE() << message;
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

// Runs action once condition holds; fails the test when boundMs pass first.
// what names the awaited state: "no <what> within <bound> ms".
inline void When(const std::string& what, std::function<bool()> condition, std::function<void()> action,
                 int boundMs = kBoundMs)
{
    ui_test::When(std::move(condition), std::move(action), boundMs, [what, boundMs] {
        FailNow("no " + what + " within " + std::to_string(boundMs) + " ms");
    });
}

// Ends the program as the end of the desktop session does, and processes events until
// the program has taken the signal (it comes in through event processing, as while a
// dialog is open); fails the test when it does not within five seconds.
inline void RaiseTerminate()
{
    raise(SIGTERM);
    const double end = Timer() + 5.0;
    while (!UserInterfaceQuitting() && Timer() < end)
        ProcessSystemEventsUntil(Timer() + 0.05);
    EXPECT_EQ(UserInterfaceQuitting(), 1) << "SIGTERM did not reach the program";
}

// Where a table row's quit came: the sensor's request count and the popups shown by then.
struct QuitMark {
    size_t requests = SIZE_MAX;
    size_t popups = 0;
};

// Arms one row of a quit table: SIGTERM while the popup that popup picks is open (when
// given), else once waiting holds; then runs action from the loop. The first quit marks.
inline void ArmQuit(QuitMark& mark, std::function<size_t()> requestCount,
                    std::function<bool(const ui_test::Popup&)> popup, std::function<bool()> waiting,
                    std::function<void()> action)
{
    auto quit = [&mark, requestCount] {
        if (mark.requests != SIZE_MAX)
            return;
        mark.requests = requestCount();
        mark.popups = ui_test::Popups().size();
        RaiseTerminate();
    };
    if (popup)
        ui_test::OnPopup([popup, quit](const ui_test::Popup& p) {
            if (popup(p))
                quit();
        });
    else
        ui_test::When(std::move(waiting), quit, 20000, [] { ADD_FAILURE() << "the wait never began"; });
    ui_test::When([] { return true; }, std::move(action), 1000, [] {});
}

} // namespace wait_step
