// The sensor's 23 parameter words: wire order, INI key, default and plausible range.
//
// The simulated sensor resets every word outside [min, max] to its default and counts
// it (write and EEPROM load). The defaults are those a parameter file gives a missing
// item; the resource files of the scope program can take their control ranges from here.
#pragma once

#include <array>
#include <cstdint>

namespace sensor_sim {

struct ParameterSpec {
    const char* key;  // INI key of the parameter and hardware information files
    uint16_t defaultValue;
    uint16_t min;
    uint16_t max;
};

constexpr int kParameterCount = 23;

constexpr std::array<ParameterSpec, kParameterCount> kParameterTable{{
    {"POWER", 500, 0, 1000},            //  0 transmitter intensity
    {"POWER MODE", 0, 0, 1},            //  1 STAT, DYN
    {"DYNWIN LO", 3200, 0, 4095},       //  2
    {"DYNWIN HI", 3300, 0, 4095},       //  3
    {"LED MODE", 0, 0, 2},              //  4 DC, AC, OFF
    {"GAIN", 5, 0, 7},                  //  5 AMP1 .. AMP8
    {"AVERAGE", 1, 1, 255},             //  6
    {"INTEGRAL", 1, 0, 250},            //  7
    {"ANALOG OUTMODE", 0, 0, 3},        //  8
    {"ANALOG RANGE", 0, 0, 1},          //  9 FULL, MIN-MAX
    {"ANALOG OUT", 0, 0, 1},            // 10 CONT, RISING EDGE
    {"DIGITAL OUTMODE", 1, 0, 2},       // 11 off, DIRECT, INVERSE
    {"HOLD", 100, 0, 10000},            // 12 steps of 0.1 ms
    {"THRESHOLD MODE", 0, 0, 2},        // 13 LOW, HI, WIN
    {"THRESHOLD TRACING", 0, 0, 2},     // 14
    {"TT UP", 100, 0, 60000},           // 15 steps of 100 us
    {"TT DOWN", 100, 0, 60000},         // 16
    {"THRESHOLD CALC", 1, 0, 1},        // 17 ABSOLUTE, RELATIVE
    {"TEACH VALUE", 2000, 0, 4095},     // 18
    {"TOLERANCE", 20, 0, 4095},         // 19
    {"HYSTERESIS", 10, 0, 4095},        // 20
    {"EXTERN TEACH", 0, 0, 5},          // 21
    {"DEAD TIME", 0, 0, 100},           // 22 percent
}};

// Word indices the simulated signal depends on.
constexpr int kParamDigitalOutmode = 11;
constexpr int kParamThresholdMode = 13;
constexpr int kParamThresholdCalc = 17;
constexpr int kParamTeachValue = 18;
constexpr int kParamTolerance = 19;

using ParameterWords = std::array<uint16_t, kParameterCount>;

constexpr ParameterWords DefaultParameters()
{
    ParameterWords w{};
    for (int i = 0; i < kParameterCount; ++i)
        w[i] = kParameterTable[i].defaultValue;
    return w;
}

// Resets implausible words to their defaults; answers how many were reset.
inline int CheckPlausibility(ParameterWords& words)
{
    int reset = 0;
    for (int i = 0; i < kParameterCount; ++i) {
        const ParameterSpec& p = kParameterTable[i];
        if (words[i] < p.min || words[i] > p.max) {
            words[i] = p.defaultValue;
            ++reset;
        }
    }
    return reset;
}

} // namespace sensor_sim
