// Equation files: the 30 coefficients of the six channels as an INI text file.
//
//   [GENERAL INFO]         FILE TYPE = "Equation File"
//   [EQUATION CH0] .. [EQUATION CH5]
//                          X^4 = .. X^0 = (doubles, "%.16g")
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "compensation_program/compensation.h"
#include "platform/ini/ini.h"

constexpr int EQUATION_VALUES = CHANNEL_COUNT_MAX * COEFFICIENT_COUNT;
constexpr const char* EQUATION_FILE_TYPE = "Equation File";
constexpr const char* EQUATION_DEFAULT_NAME = "equation.equ";

// values[j] belongs to coefficient control 6 + j: channel j / 5, power 4 - j % 5.
// Answers the INI library's result of writing; after a failure errno tells why.
int WriteEquationFile(const char* path, const double values[EQUATION_VALUES]);
// True when "FILE TYPE" of "GENERAL INFO" reads exactly "Equation File".
bool IsEquationFile(IniText ini);
// A coefficient item whose text is no finite number.
struct UnreadCoefficient {
    int channel;
    int power;
    std::string text;  // the item's value, at most UNREAD_TEXT_CHARS of it
    bool cut;          // the value was longer
};
constexpr size_t UNREAD_TEXT_CHARS = 40;

// Every coefficient found as a finite number; missing and malformed items, "nan",
// "inf" and values beyond a double give 0.0. Answers the items that were there but no
// finite number, channel by channel, powers 4 to 0 (a missing item is none of them).
std::vector<UnreadCoefficient> ReadEquationValues(IniText ini, double values[EQUATION_VALUES]);

int CBF_ButtonSaveEquation(int panel, int control, int event, void* callbackData,
                           int eventData1, int eventData2);
int CBF_ButtonGetEquation(int panel, int control, int event, void* callbackData,
                          int eventData1, int eventData2);
