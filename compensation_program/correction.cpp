#include "compensation_program/correction.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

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

// A value of a message: up to six significant digits, so 1.2999999999998 reads 1.3.
std::string Shown(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

// What the factor would be, truncated as the table truncates it.
std::string ShownQuotient(double q)
{
    if (q < 1e15)
        return std::to_string(static_cast<long long>(q));
    return Shown(q);
}

// The first fault among the factors a transfer sends of one channel, and its temperature.
struct ChannelFault {
    int channel = 0;
    FactorFault fault = FactorFault::None;
    int temperature = 0;
};

// The channels of the first `channels` with a factor among their first `words` that has
// no value of 1 to 65535, each with its first such fault.
std::vector<ChannelFault> ChannelsWithoutFactors(int channels, int words)
{
    const CompensationModel& m = compensationModel;
    std::vector<ChannelFault> faults;
    for (int ch = 0; ch < channels; ++ch) {
        for (int t = 0; t < words; ++t) {
            const FactorFault f =
                CorrectionFactorFault(m.referenceCurveValues[ch], m.referenceValues[ch], m.compCurves[ch][t]);
            if (f != FactorFault::None) {
                faults.push_back({ch, f, t});
                break;
            }
        }
    }
    return faults;
}

// One line on what stands in the way of a channel's factors.
std::string FaultText(const ChannelFault& f)
{
    const CompensationModel& m = compensationModel;
    const int ch = f.channel;
    const std::string reference = std::to_string(m.referenceValues[ch]);
    const std::string at = "CH" + std::to_string(ch) + " at temperature " + std::to_string(f.temperature) +
                           ": the curve is " + Shown(m.compCurves[ch][f.temperature]);
    const std::string atReference = "CH" + std::to_string(ch) + " at the reference temperature " +
                                    std::to_string(m.referenceTemperature) + ": the curve is " +
                                    Shown(m.referenceCurveValues[ch]);
    switch (f.fault) {
    case FactorFault::ReferenceTooLarge:
        return atReference + ", more than 65535 (shown as 65535), so no factor can be formed.";
    case FactorFault::ReferenceZero:
        return atReference + ", so the reference value is 0 and every factor would be 0.";
    case FactorFault::CurveNotAboveZero:
        return at + ", not above 0.";
    case FactorFault::FactorZero:
        return at + ", more than 1024 times the reference value " + reference + ", so the factor would be 0.";
    case FactorFault::FactorTooLarge:
        return at + ", at most 1/64 of the reference value " + reference + ", so the factor would be " +
               ShownQuotient(CorrectionQuotient(m.referenceValues[ch], m.compCurves[ch][f.temperature])) +
               ", more than 65535 (the table shows 65535 there).";
    case FactorFault::None:
        break;
    }
    return at + ".";
}

void TellChannelsWithoutFactors(const std::vector<ChannelFault>& faults, int words)
{
    std::string names;
    for (const ChannelFault& f : faults)
        names += (names.empty() ? "CH" : ", CH") + std::to_string(f.channel);
    const std::string range = "0 to " + std::to_string(words - 1);
    std::string text = "CORRECTION TABLE NOT SENT!\n" + names +
                       ": no correction factor of 1 to 65535 at one or more of the temperatures " + range +
                       ". Nothing was written into the sensor.\n";
    for (const ChannelFault& f : faults)
        text += FaultText(f) + "\n";
    text += "Give each of these channels a curve that stays above 1/64 of its reference value and at most "
            "1024 times that value at " + range + ", with a value of 1 to 65535 at the reference temperature "
            "(load a data file or an equation file, enter its coefficients, or choose another reference "
            "temperature), check the sensor type, then press SEND again.";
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
    int t = 0;
    GetCtrlVal(panels.mainPanel, MAINP_REF_TEMPERATURE, &t);
    m.referenceTemperature = std::clamp(t, 0, REFERENCE_TEMPERATURE_MAX);  // held there already
    for (int ch = 0; ch < CHANNEL_COUNT_MAX; ++ch) {
        m.referenceCurveValues[ch] = m.compCurves[ch][m.referenceTemperature];
        m.referenceValues[ch] = reference[ch];
    }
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
    // A factor 0 would make its channel read 0 there, and one of 16 bits and more has no
    // word to go into: none of such a table is written.
    const std::vector<ChannelFault> faults = ChannelsWithoutFactors(channels, words);
    if (!faults.empty()) {
        SetStatus("FAILURE");
        TellChannelsWithoutFactors(faults, words);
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
