// Parameter files: the FILE target of SEND and GET.
#pragma once

#include "platform/ini/ini.h"

constexpr const char* PARAMETER_FILE_TYPE = "Parameter File";
constexpr const char* PARAMETER_SECTION = "PARAMETER";

void SaveParameterFile();
void LoadParameterFile();
// The 23 words of currentParameters as the section "PARAMETER" of ini.
void PutParametersToIni(IniText ini);
// The section "PARAMETER" of ini into currentParameters, defaults for missing items.
void GetParametersFromIni(IniText ini);
