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
#include "tests/cpu_watch.h"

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

// Processor time the process may use from a quit to the program's end. Closing the
// popups, saving the settings and the orders still owed to the sensor take a few
// milliseconds of it; a loop that spins passes it within about as much wall time.
constexpr double kQuitCpuSeconds = 0.25;
// From a row's quit to the program's end: the orders owed after the quit each take at
// most the reply time-out of 3 s.
constexpr int kQuitEndBoundMs = 15000;

// Where a table row's quit came: the sensor's request count and the popups shown by
// then; the watch of the program's end, which the table stops once the loop returned.
struct QuitMark {
    explicit QuitMark(std::string rowName) : row(std::move(rowName)) {}
    std::string row;
    size_t requests = SIZE_MAX;
    size_t popups = 0;
    cpu_watch::Watch end;
};

// Arms one row of a quit table: SIGTERM while the popup that popup picks is open (when
// given), else once waiting holds; then runs action from the loop. The first quit marks.
// atQuit, when given, runs just before the quit. The row's process ends, failing, when
// the quit has not come within kBoundMs of the action, when the program has not ended
// within kQuitEndBoundMs of the quit, or when from the quit on it uses more than
// kQuitCpuSeconds of processor time; nothing of this polls inside the program's loop
// after the quit.
inline void ArmQuit(QuitMark& mark, std::function<size_t()> requestCount,
                    std::function<bool(const ui_test::Popup&)> popup, std::function<bool()> waiting,
                    std::function<void()> action, std::function<void()> atQuit = {})
{
    auto quit = [&mark, requestCount, atQuit] {
        if (mark.requests != SIZE_MAX)
            return;
        if (atQuit)
            atQuit();
        mark.requests = requestCount();
        mark.popups = ui_test::Popups().size();
        mark.end.Measure(kQuitCpuSeconds, kQuitEndBoundMs);
        RaiseTerminate();
    };
    mark.end.Start(kBoundMs, "end of the program (" + mark.row + ")");
    if (popup)
        ui_test::OnPopup([popup, quit](const ui_test::Popup& p) {
            if (popup(p))
                quit();
        });
    else
        ui_test::When(std::move(waiting), quit, 20000,
                      [&mark] { FailNow("the wait never began within 20000 ms (" + mark.row + ")"); });
    ui_test::When([] { return true; }, std::move(action), 1000, [] {});
}

} // namespace wait_step
