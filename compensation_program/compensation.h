// Constants of the compensation program that several of its modules share:
// limits, plot colours, and the panel, page and control ids of "KelvarV54.uir".
#pragma once

#include <cstdint>

constexpr int CHANNEL_COUNT_MAX = 6;
constexpr int CURVE_POINTS = 100;        // whole temperatures 0..99
constexpr int MAX_POLY_ORDER = 4;
constexpr int COEFFICIENT_COUNT = MAX_POLY_ORDER + 1;
constexpr int CORRECTION_UNITY = 1024;   // correction factor 1.0
constexpr int MAX_DATA_ROWS = 32767;
constexpr int MAX_DATA_COLUMNS = 16;

// Plot colours of channels 0..5 (0xRRGGBB).
constexpr int channelColours[CHANNEL_COUNT_MAX] = {0xFF0000, 0x00FF00, 0x0000FF,
                                                   0x000000, 0x606060, 0x909090};
// Fitted curves drawn over the measured data.
constexpr int FIT_COLOUR_BLACK = 0x000000;
constexpr int FIT_COLOUR_ORANGE = 0xFF6600;

constexpr const char* RESOURCE_FILE = "KelvarV54.uir";
constexpr const char* MAIN_TITLE = "KELVAR-Scope V5.4";

// ---- Panels -------------------------------------------------------------------
constexpr int INTERFACEP = 1;
constexpr int MAINP = 2;

// ---- MAINP controls -------------------------------------------------------------
// Coefficient of channel ch for the power k: 10 + 5 * ch - k (6 .. 35).
constexpr int MAINP_COEFF_FIRST = 6;
constexpr int MAINP_COEFF_LAST = 35;
constexpr int CoefficientControl(int ch, int k) { return 10 + 5 * ch - k; }

constexpr int MAINP_REF_TEMPERATURE = 38;
constexpr int MAINP_REF_VALUE_FIRST = 39;   // channel 0; 39 + ch for channel ch
constexpr int MAINP_SEND_INDICATOR = 46;
constexpr int MAINP_STATUS = 47;
constexpr int MAINP_PROGRESS = 49;
constexpr int MAINP_SENSOR_TYPE = 50;
constexpr int MAINP_SERVER = 51;
constexpr int MAINP_COMPORT = 52;
constexpr int MAINP_SENSOR_TEXT = 53;
constexpr int TAB_DATA_CURVES = 57;
constexpr int TAB_CORRECTION = 58;

// The buttons reach the program through their callbacks; their ids are ours.
constexpr int MAINP_CONNECT = 60;
constexpr int MAINP_LOAD_DATA = 61;
constexpr int MAINP_RESET_COEFF = 62;
constexpr int MAINP_CALC_CURVES = 63;
constexpr int MAINP_CALC_CORRECTION = 64;
constexpr int MAINP_SEND = 65;
constexpr int MAINP_SAVE_EQUATION = 66;
constexpr int MAINP_GET_EQUATION = 67;

// ---- Tab pages ----------------------------------------------------------------
constexpr int PAGE_DATA_FIRST = 0;      // TAB_DATA_CURVES pages 0..5: data of channels 0..5
constexpr int PAGE_DATA_ALL = 6;
constexpr int PAGE_CURVE_FIRST = 7;     // pages 7..12: curves of channels 0..5
constexpr int PAGE_CURVE_ALL = 13;
constexpr int PAGE_CORRECTION_ALL = 6;  // TAB_CORRECTION pages 0..5, then all channels
constexpr int PAGES_PER_SET = 7;        // six channel pages and the page of all channels
constexpr int PAGE_SET_ALL = 6;         // index of the page of all channels within a set

// On every tab page control 2 is the graph; on the six channel data pages control 3
// is the channel's POTENCY (order of its polynomial).
constexpr int PAGE_GRAPH = 2;
constexpr int PAGE_POTENCY = 3;
constexpr int POTENCY_DEFAULT = 4;
// Every graph set is emptied with its X axis at 0..100 degrees.
constexpr double GRAPH_X_MAX = 100.0;

// ---- INTERFACEP controls ----------------------------------------------------------
constexpr int INTERFACEP_PROTOCOL = 2;
constexpr int INTERFACEP_SERVER = 3;
constexpr int INTERFACEP_COMPORT = 4;
constexpr int INTERFACEP_BAUDRATE = 5;
constexpr int INTERFACEP_PORT_NUMBER = 6;
constexpr int INTERFACEP_TRY_TO_CONNECT = 7;
constexpr int INTERFACEP_STATUS = 8;
constexpr int INTERFACEP_ACCEPT = 9;

// Colours the program sets.
constexpr int COLOUR_IDLE_GREY = 0xE0E0E0;
