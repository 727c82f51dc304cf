#include "compensation_program/correction.h"

#include <algorithm>
#include <string>

#include "compensation_program/compensation_model.h"
#include "compensation_program/data_import.h"
#include "compensation_program/fit_curves.h"
#include "compensation_program/hold_off.h"
#include "compensation_program/sensor_types.h"
#include "compensation_program/startup.h"
#include "sensor_link/link.h"

namespace {

constexpr int INDICATOR_SENDING = VAL_RED;

void PlotCorrection(int page, int ch)
{
    PlotXY(page, PAGE_GRAPH, compensationModel.temperatureAxis,
           compensationModel.correctionTable[ch], CURVE_POINTS, VAL_UNSIGNED_SHORT_INTEGER,
           VAL_UNSIGNED_SHORT_INTEGER, VAL_THIN_LINE, VAL_NO_POINT, VAL_SOLID, 1,
           channelColours[ch]);
}

void SetStatus(const char* text) { SetCtrlVal(panels.mainPanel, MAINP_STATUS, text); }

// The link has shown the error reply already; the sensor did not take the request.
bool RefusedBySensor() { return linkState.replyOrder == REPLY_ERROR; }

// Channels of the first `channels` whose first `words` factors are not all defined:
// their names ("CH1, CH2") into names, and whether there were any.
bool ChannelsWithoutFactors(int channels, int words, std::string& names)
{
    const CompensationModel& m = compensationModel;
    names.clear();
    for (int ch = 0; ch < channels; ++ch) {
        for (int t = 0; t < words; ++t) {
            if (!CorrectionFactorDefined(m.compCurves[ch][t], m.correctionTable[ch][t])) {
                names += (names.empty() ? "CH" : ", CH") + std::to_string(ch);
                break;
            }
        }
    }
    return !names.empty();
}

void TellChannelsWithoutFactors(const std::string& names, int words)
{
    const std::string text =
        "CORRECTION TABLE NOT SENT!\n" + names +
        ": no correction factor at one or more of the temperatures 0 to " +
        std::to_string(words - 1) +
        " (the reference value is 0, or the curve is at or below 0 or far above the reference "
        "value).\nGive each of these channels its curve (load a data file or an equation file, "
        "or enter its coefficients), check the sensor type and the reference temperature, then "
        "press SEND again.";
    MessagePopup("ATTENTION!", text.c_str());
}

void TellNoSensorType()
{
    MessagePopup("ATTENTION!",
                 "CORRECTION TABLE NOT SENT!\nThe sensor type is NONE: the sensor's model was not recognised, so "
                 "the program does not know where the table goes. Nothing was written into the sensor.\n"
                 "Choose the sensor type, then press SEND again.");
}

} // namespace

void ShowValuesAtTemperature()
{
    const int main = panels.mainPanel;
    int t = 0;
    GetCtrlVal(main, MAINP_REF_TEMPERATURE, &t);
    // The curves exist for 0..99 only; a negative temperature takes the nearest end too.
    const int clamped = std::clamp(t, 0, REFERENCE_TEMPERATURE_MAX);
    if (clamped != t)
        SetCtrlVal(main, MAINP_REF_TEMPERATURE, clamped);
    for (int ch = 0; ch < CHANNEL_COUNT_MAX; ++ch)
        SetCtrlVal(main, MAINP_REF_VALUE_FIRST + ch,
                   static_cast<unsigned>(ToUnsigned16Bounded(compensationModel.compCurves[ch][clamped])));
}

void CalcCorrectionFactors()
{
    ShowValuesAtTemperature();
    // The shown whole values are the references: the fraction of the curve value is dropped.
    uint16_t reference[CHANNEL_COUNT_MAX] = {};
    for (int ch = 0; ch < CHANNEL_COUNT_MAX; ++ch) {
        unsigned short v = 0;
        GetCtrlVal(panels.mainPanel, MAINP_REF_VALUE_FIRST + ch, &v);
        reference[ch] = v;
    }
    CompensationModel& m = compensationModel;
    ComputeCorrectionTable(m.compCurves, reference, sensorTypeConfig.channelCount,
                           m.correctionTable);

    ClearCorrectionGraphs();
    for (int ch = 0; ch < CHANNEL_COUNT_MAX; ++ch)
        PlotCorrection(panels.correctionPages[ch], ch);
    const int channels = std::min<int>(sensorTypeConfig.channelCount, CHANNEL_COUNT_MAX);
    for (int ch = 0; ch < channels; ++ch)
        PlotCorrection(panels.correctionPages[PAGE_SET_ALL], ch);
}

void SendCorrectionFactors()
{
    // No transfer starts once the program quits; one that has begun is sent whole, or
    // channels would be left with their old tables.
    if (UserInterfaceQuitting())
        return;
    const SensorTypeConfig& c = sensorTypeConfig;
    const int words = std::min<int>(c.wordsPerBlock, CURVE_POINTS);
    const int channels = std::min<int>(c.channelCount, CHANNEL_COUNT_MAX);
    // Without a type there is neither a channel nor an address to write.
    if (!SensorTypeKnown(c)) {
        SetStatus("FAILURE");
        TellNoSensorType();
        return;
    }
    // A table with a factor 0 would make its channel read 0 there: none of it is written.
    std::string missing;
    if (ChannelsWithoutFactors(channels, words, missing)) {
        SetStatus("FAILURE");
        TellChannelsWithoutFactors(missing, words);
        return;
    }
    linkState.lastOrder = ORDER_WRITE_START;
    const int starts = std::min<int>(c.writeStartCount, WRITE_START_SLOTS);
    for (int i = 0; i < starts; ++i) {
        BuildRequestFrame(ORDER_WRITE_START, 0, c.writeStartAddress[i], 0);
        if (SendRequest(FRAME_HEADER_SIZE) != 1) {
            ShowComError();
            return;
        }
        if (RefusedBySensor()) {
            SetStatus("FAILURE");
            return;
        }
    }

    double progress = 0.0;
    linkState.lastOrder = ORDER_WRITE_BLOCK;
    for (int ch = 0; ch < channels; ++ch) {
        std::copy_n(compensationModel.correctionTable[ch], words, linkState.txWords);
        BuildRequestFrame(ORDER_WRITE_BLOCK, static_cast<uint16_t>(words), c.blockAddress[ch],
                          static_cast<uint16_t>(2 * words));
        if (SendRequest(FRAME_HEADER_SIZE + 2 * words) != 1) {
            SetStatus("FAILURE");
            ShowComError();
            return;
        }
        if (RefusedBySensor()) {
            SetStatus("FAILURE");
            return;
        }
        progress += c.progressStep;
        SetCtrlVal(panels.mainPanel, MAINP_PROGRESS, progress);
    }
    SetStatus("SUCCESS");
}

int CBF_EditTemp(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        ShowValuesAtTemperature();
    return 0;
}

int CBF_ButtonCalcCalib(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        CalcCorrectionFactors();
    return 0;
}

int CBF_ButtonSendCF(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    const int main = panels.mainPanel;
    // The reply waits process events: nothing may start another exchange or change
    // the table until the transfer has ended.
    ControlHoldOff hold;
    HoldTransferControls(hold);

    SetStatus("TRY TO SAVE");
    SetCtrlAttribute(main, MAINP_SEND_INDICATOR, ATTR_CMD_BUTTON_COLOR, INDICATOR_SENDING);
    CalcCompensationCurves();
    CalcCorrectionFactors();
    SendCorrectionFactors();
    SetCtrlVal(main, MAINP_PROGRESS, 0.0);
    SetCtrlAttribute(main, MAINP_SEND_INDICATOR, ATTR_CMD_BUTTON_COLOR, COLOUR_IDLE_GREY);
    return 0;
}
