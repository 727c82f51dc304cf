// A parameter file loaded into the scope program's controls (going on past both
// questions), saved and loaded again: the controls then hold what they held.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/program_start.h"
#include "platform/ui/test_driver.h"
#include "platform/ui/ui.h"
#include "scope_program/parameter_file.h"
#include "scope_program/parameters.h"

namespace {

void Load(const std::string& path)
{
    ui_test::AnswerFile(VAL_EXISTING_FILE_SELECTED, path);
    ui_test::AnswerConfirm(1);  // not a parameter file: go on
    ui_test::AnswerConfirm(1);  // another scope version: go on
    LoadParameterFile();
}

SensorParameters Controls()
{
    ReadParameterControls();
    return currentParameters;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (fuzz::StartScopeProgram(), true);
    (void)started;
    static const std::string input = fuzz::InProgramDir("fuzz.ini");
    static const std::string saved = fuzz::InProgramDir("saved.ini");
    fuzz::WriteFile(input, data, size);
    Load(input);
    SensorParameters shown = Controls();

    ui_test::AnswerFile(VAL_NEW_FILE_SELECTED, saved);
    SaveParameterFile();
    Load(saved);
    SensorParameters again = Controls();
    for (int i = 0; i < PARAMETER_COUNT; ++i) {
        if (ParameterWord(shown, i) !=
            ParameterWord(again, i)) {
            std::fprintf(stderr, "%s: %u shown, %u after saving and loading\n", parameterTable[i].key,
                         ParameterWord(shown, i),
                         ParameterWord(again, i));
            fuzz::Check(false, "a saved parameter loads back as it was shown");
        }
    }
    ui_test::ClearPopups();
    return 0;
}
