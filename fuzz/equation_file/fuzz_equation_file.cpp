// An equation file through GET EQUATION of the compensation program (going on when
// it is not one), then SAVE EQUATION and GET EQUATION again: the coefficients read
// back are the ones saved.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "compensation_program/compensation.h"
#include "compensation_program/equation_file.h"
#include "compensation_program/startup.h"
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/program_start.h"
#include "platform/ui/test_driver.h"
#include "platform/ui/ui.h"

namespace {

void Coefficients(double values[EQUATION_VALUES])
{
    for (int j = 0; j < EQUATION_VALUES; ++j)
        GetCtrlVal(panels.mainPanel, MAINP_COEFF_FIRST + j, &values[j]);
}

// "%.16g" keeps 16 digits: a value may move by its last bits, no more.
bool Same(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    if (std::isinf(a) || std::isinf(b))
        return a == b;
    return std::fabs(a - b) <= 1e-15 * std::fmax(std::fabs(a), std::fabs(b));
}

void GetEquation(const std::string& path)
{
    ui_test::AnswerFile(VAL_EXISTING_FILE_SELECTED, path);
    ui_test::AnswerConfirm(1);  // "not a equation file": go on anyway
    fuzz::Check(ui_test::Commit(panels.mainPanel, MAINP_GET_EQUATION) == 0, "GET EQUATION commits");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (fuzz::StartCompensationProgram(), true);
    (void)started;
    static const std::string input = fuzz::InProgramDir("fuzz.equ");
    static const std::string saved = fuzz::InProgramDir("saved.equ");
    fuzz::WriteFile(input, data, size);
    GetEquation(input);

    double loaded[EQUATION_VALUES];
    Coefficients(loaded);
    ui_test::AnswerFile(VAL_NEW_FILE_SELECTED, saved);
    fuzz::Check(ui_test::Commit(panels.mainPanel, MAINP_SAVE_EQUATION) == 0, "SAVE EQUATION commits");
    GetEquation(saved);
    double again[EQUATION_VALUES];
    Coefficients(again);
    for (int j = 0; j < EQUATION_VALUES; ++j)
        fuzz::Check(Same(loaded[j], again[j]), "a saved coefficient reads back");
    ui_test::ClearPopups();
    return 0;
}
