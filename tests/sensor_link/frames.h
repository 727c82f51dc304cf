// Frames as the sensor sends them, for the receivers' tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sensor_link/frame.h"

inline std::string Frame(uint8_t order, uint16_t argument, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> f(FRAME_HEADER_SIZE);
    f.insert(f.end(), data.begin(), data.end());
    WriteFrameHeader(f.data(), order, argument, static_cast<uint16_t>(data.size()));
    return std::string(f.begin(), f.end());
}

// count little-endian words counting up from first.
inline std::vector<uint8_t> Words(int count, uint16_t first)
{
    std::vector<uint8_t> d;
    for (int i = 0; i < count; ++i) {
        d.push_back(static_cast<uint8_t>((first + i) & 0xFF));
        d.push_back(static_cast<uint8_t>((first + i) >> 8));
    }
    return d;
}
