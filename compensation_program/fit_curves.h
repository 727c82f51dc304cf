// The polynomial fit per channel over the measured data, and the compensation
// curves evaluated from the coefficient controls (the master copy).
#pragma once

// Fits every channel of the sensor type, fills the coefficient controls, evaluates
// and draws the curves, and draws the fits over the data.
void FitCompensationCurves();
// Coefficient controls -> coefficients -> compCurves, drawn on the curve pages.
void CalcCompensationCurves();

int CBF_EditPotence(int panel, int control, int event, void* callbackData, int eventData1,
                    int eventData2);
int CBF_ButtonCalcCurves(int panel, int control, int event, void* callbackData,
                         int eventData1, int eventData2);
int CBF_ButtonResetCoeff(int panel, int control, int event, void* callbackData,
                         int eventData1, int eventData2);
