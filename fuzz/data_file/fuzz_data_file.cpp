// A data file through LOAD DATA FILE of the compensation program: the header search,
// the rows, the plots and the fit, once for each kind of sensor type (one channel,
// three channels, none).
#include <cstddef>
#include <cstdint>

#include "compensation_program/compensation.h"
#include "compensation_program/data_file.h"
#include "compensation_program/sensor_types.h"
#include "compensation_program/startup.h"
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/program_start.h"
#include "platform/ui/test_driver.h"
#include "platform/ui/ui.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (fuzz::StartCompensationProgram(), true);
    (void)started;
    static const std::string path = fuzz::InProgramDir("fuzz.dat");
    fuzz::WriteFile(path, data, size);
    for (int type : {SENSOR_TYPE_LUMORA1, SENSOR_TYPE_LUMORA3, SENSOR_TYPE_NONE}) {
        SetCtrlVal(panels.mainPanel, MAINP_SENSOR_TYPE, type);
        ui_test::AnswerFile(VAL_EXISTING_FILE_SELECTED, path);
        fuzz::Check(ui_test::Commit(panels.mainPanel, MAINP_LOAD_DATA) == 0, "LOAD DATA FILE commits");
        fuzz::Check(measuredData.rowCount <= MAX_DATA_ROWS, "the row count stays within the table");
        fuzz::Check(sensorTypeConfig.columnCount <= MAX_DATA_COLUMNS || type == SENSOR_TYPE_NONE,
                    "the layout stays within the table's columns");
        ui_test::ClearPopups();
    }
    return 0;
}
