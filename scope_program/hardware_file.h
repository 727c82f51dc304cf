// The hardware information file for the supplier.
#pragma once

#include <cstdint>

constexpr const char* HARDWARE_FILE_TYPE = "Hardware Initial File";
constexpr int HARDWARE_WORDS = 256;
// Four hexadecimal digits a word, nothing between them.
constexpr int HARDWARE_TEXT_LENGTH = 4 * HARDWARE_WORDS;

// Words 0 to 255 of words as HARDWARE_TEXT_LENGTH upper-case hexadecimal digits and a NUL.
void FormatHardwareText(const uint16_t* words, char text[HARDWARE_TEXT_LENGTH + 1]);

// Reads the RAM parameters, the offset and the hardware data from the sensor, asks
// for a file and writes them to it; reports in the communication page's message log.
void GenHwInfoFile();
