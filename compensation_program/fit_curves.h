// The polynomial fit per channel over the measured data, and the compensation
// curves evaluated from the coefficient controls (the master copy).
#pragma once

#include <string>
#include <vector>

// A channel whose rows could not give a fit: its coefficients are 0.
struct UnmadeFit {
    int channel = 0;
    int rows = 0;   // the whole rows of the data
    int order = 0;  // its POTENCY
};

// Fits every channel of the sensor type, fills the coefficient controls, evaluates
// and draws the curves, and draws the fits over the data. Answers the channels whose
// fit could not be made.
std::vector<UnmadeFit> FitCompensationCurves();
// What the user is told of them: one line each, with why; "" when there are none.
std::string UnmadeFitsText(const std::vector<UnmadeFit>& unmade);
// Coefficient controls -> coefficients -> compCurves, drawn on the curve pages.
void CalcCompensationCurves();

int CBF_EditPotence(int panel, int control, int event, void* callbackData, int eventData1,
                    int eventData2);
int CBF_ButtonCalcCurves(int panel, int control, int event, void* callbackData,
                         int eventData1, int eventData2);
int CBF_ButtonResetCoeff(int panel, int control, int event, void* callbackData,
                         int eventData1, int eventData2);
