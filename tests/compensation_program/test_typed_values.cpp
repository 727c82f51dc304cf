// What the user types into the compensation program's fields is what its commands use:
// the reference temperature and the coefficients typed without Enter, a coefficient left
// untouched with all its digits, and POTENCY showing the order in force.
#include "tests/compensation_program/kelvar_fixture.h"

#include <string>
#include <vector>

#include "compensation_program/compensation_model.h"
#include "compensation_program/data_file.h"
#include "compensation_program/sensor_types.h"
#include "sensor_link/link.h"

namespace comp_test {
namespace {

using ui_test::Ctrl;

class TypedValuesTest : public KelvarTest {
protected:
    void ChooseType(uint16_t type)
    {
        ASSERT_EQ(ui_test::SetValueAndCommit(Main(), MAINP_SENSOR_TYPE, type), 0);
    }
    // Channel ch's curve a0 + a1 t, every other coefficient 0, drawn.
    void SetLine(int ch, double a0, double a1)
    {
        for (int k = 0; k <= MAX_POLY_ORDER; ++k)
            SetCtrlVal(Main(), CoefficientControl(ch, k), 0.0);
        SetCtrlVal(Main(), CoefficientControl(ch, 0), a0);
        SetCtrlVal(Main(), CoefficientControl(ch, 1), a1);
    }
    void SaveEquation(const std::string& path)
    {
        ui_test::AnswerFile(VAL_NEW_FILE_SELECTED, path);
        ASSERT_EQ(ui_test::Commit(Main(), MAINP_SAVE_EQUATION), 0);
    }
    // The words of the correction blocks the sensor received, in order.
    std::vector<std::vector<uint16_t>> Blocks() const
    {
        std::vector<std::vector<uint16_t>> blocks;
        for (const auto& r : sim->Requests())
            if (r.order == ORDER_WRITE_BLOCK)
                blocks.push_back(r.words);
        return blocks;
    }
    static std::string Shown(int panel, int control) { return ui_test::ShownText(panel, control); }
};

// REFERENCE TEMPERATURE typed and SEND pressed at once: the table for 50 degrees is the
// one written, and the field shows 50.
TEST_F(TypedValuesTest, ATypedReferenceTemperatureIsTheOneSent)
{
    StartSensor("LUMORA3 V1.3");
    ASSERT_TRUE(Start());
    SetLine(0, 500.0, 10.0); // above 0 at every temperature sent
    SetLine(1, 1000.0, 10.0);
    SetLine(2, 800.0, 5.0);
    ASSERT_EQ(SetCtrlVal(Main(), MAINP_REF_TEMPERATURE, 25), 0);
    sim->ClearRequests();
    ASSERT_EQ(ui_test::EnterText(Main(), MAINP_REF_TEMPERATURE, "50"), 0);
    ASSERT_EQ(ui_test::Commit(Main(), MAINP_SEND), 0);

    EXPECT_EQ(Value(Main(), MAINP_REF_TEMPERATURE), 50);
    EXPECT_EQ(Shown(Main(), MAINP_REF_TEMPERATURE), "50");
    EXPECT_EQ(Value(Main(), MAINP_REF_VALUE_FIRST), 1000); // channel 0 at 50 degrees
    const auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 3u);
    for (int ch = 0; ch < 3; ++ch) {
        SCOPED_TRACE(ch);
        ASSERT_GT(blocks[ch].size(), 50u);
        EXPECT_EQ(blocks[ch][50], CORRECTION_UNITY);
        EXPECT_NE(blocks[ch][25], CORRECTION_UNITY);
    }
    EXPECT_EQ(Text(Main(), MAINP_STATUS), "SUCCESS");
}

// A coefficient typed and not confirmed is in the curves, the equation file and the table.
TEST_F(TypedValuesTest, ATypedCoefficientIsWhatTheCommandsUse)
{
    StartSensor("LUMORA3 V1.3");
    ASSERT_TRUE(Start());
    ASSERT_EQ(ui_test::Commit(Main(), MAINP_RESET_COEFF), 0);
    ASSERT_EQ(ui_test::Commit(Main(), MAINP_CALC_CURVES), 0);
    ASSERT_EQ(compensationModel.compCurves[0][10], 1000.0);

    ASSERT_EQ(ui_test::EnterText(Main(), CoefficientControl(0, 0), "1234.5"), 0);
    ASSERT_EQ(ui_test::Commit(Main(), MAINP_CALC_CURVES), 0);
    EXPECT_EQ(compensationModel.compCurves[0][10], 1234.5);

    ASSERT_EQ(ui_test::EnterText(Main(), CoefficientControl(0, 1), "2"), 0);
    const std::string path = dir.File("typed.equ");
    SaveEquation(path);
    EXPECT_NE(ReadFile(path).find("[EQUATION CH0]\r\nX^4 = 0\r\nX^3 = 0\r\nX^2 = 0\r\nX^1 = 2\r\nX^0 = 1234.5\r\n"),
              std::string::npos)
        << ReadFile(path);

    // Typed, then SEND: the curve 1000 + 3 t at 25 degrees is 1075, at 0 it is 1000.
    ASSERT_EQ(ui_test::EnterText(Main(), CoefficientControl(1, 1), "3"), 0);
    ASSERT_EQ(SetCtrlVal(Main(), MAINP_REF_TEMPERATURE, 25), 0);
    sim->ClearRequests();
    ASSERT_EQ(ui_test::Commit(Main(), MAINP_SEND), 0);
    const auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[1][0], 1075 * CORRECTION_UNITY / 1000);
}

// A coefficient loaded with more digits than its field shows keeps them all when the user
// clicks it and presses Enter: the curves and the saved file get the loaded value.
TEST_F(TypedValuesTest, AnUntouchedCoefficientKeepsEveryDigit)
{
    ASSERT_TRUE(Start());
    const std::string loaded = dir.File("loaded.equ");
    WriteFile(loaded, "[GENERAL INFO]\r\nFILE TYPE = \"Equation File\"\r\n\r\n"
                      "[EQUATION CH0]\r\nX^4 = -0.005973193473\r\nX^3 = 0\r\nX^2 = 0\r\nX^1 = 0\r\nX^0 = 1000\r\n\r\n");
    ui_test::AnswerFile(VAL_EXISTING_FILE_SELECTED, loaded);
    ASSERT_EQ(ui_test::Commit(Main(), MAINP_GET_EQUATION), 0);
    const int x4 = CoefficientControl(0, 4);
    ASSERT_EQ(Shown(Main(), x4), "-0.0060");
    ASSERT_EQ(ui_test::TypeKeys(Main(), x4, "\n"), 0);
    EXPECT_EQ(Coefficient(0, 4), -0.005973193473);
    ASSERT_EQ(ui_test::Commit(Main(), MAINP_CALC_CURVES), 0);
    EXPECT_EQ(compensationModel.compCurves[0][99], -0.005973193473 * 96059601.0 + 1000.0);
    const std::string saved = dir.File("saved.equ");
    SaveEquation(saved);
    EXPECT_NE(ReadFile(saved).find("[EQUATION CH0]\r\nX^4 = -0.005973193473\r\n"), std::string::npos)
        << ReadFile(saved);
}

// POTENCY takes 0 to 4: a 7 shows 4, the order in force, at once; an order typed and not
// confirmed is fitted and saved when the window closes.
TEST_F(TypedValuesTest, APotencyShowsTheOrderInForce)
{
    ASSERT_TRUE(Start());
    ChooseType(SENSOR_TYPE_LUMORA3);
    const std::string path = dir.File("run.dat");
    WriteThreeChannelFile(path, 121, false);
    LoadDataFile(path);
    ASSERT_EQ(measuredData.rowCount, 121);
    const int page = panels.dataPages[0];
    ASSERT_EQ(ui_test::EnterText(page, PAGE_POTENCY, "7\n"), 0);
    EXPECT_EQ(Value(page, PAGE_POTENCY), 4);
    EXPECT_EQ(Shown(page, PAGE_POTENCY), "4");

    ASSERT_EQ(ui_test::EnterText(page, PAGE_POTENCY, "1"), 0);
    ASSERT_EQ(ui_test::ClosePanel(Main()), 0);
    EXPECT_EQ(Value(page, PAGE_POTENCY), 1);
    EXPECT_EQ(Coefficient(0, 2), 0.0); // fitted as a line
    EXPECT_NE(Coefficient(0, 1), 0.0);
    EXPECT_NE(ReadFile(SettingsPath()).find("[POTENCY]\r\nCH0 = 1\r\n"), std::string::npos);
}

} // namespace
} // namespace comp_test
