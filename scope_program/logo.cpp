// The logo picture and the info texts. Still to come.
#include "scope_program/logo.h"

void LoadLogo()
{
}

void AddInfoText(const char*, int, int, int, int, int)
{
}
