// What the fuzz targets share: a program directory of their own for the files they
// feed to the readers, and a check that ends the run with a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace fuzz {

// A fresh directory in /dev/shm (or /tmp) for this process, removed at exit. It is the program
// directory of the code under test (SetProjectDirOverride).
const std::string& ProgramDir();
// name inside ProgramDir().
std::string InProgramDir(const std::string& name);

void WriteFile(const std::string& path, const uint8_t* data, size_t size);
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path); // "" when missing
// Copies a resource file of panels/ into the program directory.
void CopyResource(const char* name);

// data as the file at path, then round (the program reads and writes that file) three
// times: once the first round has put the file into the program's own form, a further
// round writes the same bytes.
void CheckRoundsAgree(const std::string& path, const uint8_t* data, size_t size,
                      const std::function<void()>& round);

// "SerialPorts.ini" mapping COM1 to a device that does not exist, so no reader under
// test ever opens one of the machine's ports.
void MapComPortsAway();

// Qt's offscreen platform unless the caller chose one.
void UseOffscreenPlatform();

// A finding: prints what failed and aborts, so libFuzzer keeps the input.
void Check(bool condition, const char* what);

} // namespace fuzz
