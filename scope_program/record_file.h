// The record file and the signal graphs of GRAPHP.
#pragma once

#include "scope_program/callbacks.h"

// Controls of GRAPHP.
constexpr int GRAPHP_SIGNAL = 2;
constexpr int GRAPHP_RAW = 3;
constexpr int GRAPHP_TEMP = 4;
constexpr int GRAPHP_RAW_GRAPH = 5;
constexpr int GRAPHP_TEMP_GRAPH = 7;

CTRL_CALLBACK(CBF_EditSignal);
CTRL_CALLBACK(CBF_PanelGraphGraph);
CTRL_CALLBACK(CBF_DispRecFile);
