// The programs started once in-process on the offscreen platform, in ProgramDir().
// COM1 is mapped to a device that does not exist, so the connection attempt of the
// start-up fails at once unless a settings file written before names a sensor.
#pragma once

namespace fuzz {

void StartScopeProgram();        // fuzz_scope
void StartCompensationProgram(); // fuzz_kelvar

} // namespace fuzz
