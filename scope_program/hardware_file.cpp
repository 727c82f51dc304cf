// The hardware information file. Still to come.
#include "scope_program/hardware_file.h"

void GenHwInfoFile()
{
}
