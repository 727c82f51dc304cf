// The correction table against the reference temperature, and its transfer into
// the sensor (the factors of 0..79 degrees of each channel of the sensor type).
#pragma once

#include "compensation_program/compensation.h"

constexpr int REFERENCE_TEMPERATURE_MAX = CURVE_POINTS - 1;

// Clamps the reference temperature and shows the six curve values there.
void ShowValuesAtTemperature();
// ShowValuesAtTemperature, then computes and draws the correction table.
void CalcCorrectionFactors();
// Writes the factors into the sensor: the write start, then one block per channel.
// Without a sensor type, or with a channel to be sent without a factor of 1 to 65535 at
// each temperature sent: nothing is written, the status says FAILURE and a message tells
// why.
void SendCorrectionFactors();

int CBF_EditTemp(int panel, int control, int event, void* callbackData, int eventData1,
                 int eventData2);
int CBF_ButtonCalcCalib(int panel, int control, int event, void* callbackData, int eventData1,
                        int eventData2);
int CBF_ButtonSendCF(int panel, int control, int event, void* callbackData, int eventData1,
                     int eventData2);
