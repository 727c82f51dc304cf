// Small file fixtures of the compensation tests: a temporary directory, whole-file
// reads and writes, and monitoring data files of a temperature run.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include <filesystem>

namespace comp_test {

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelvar-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code e;
        if (!path_.empty())
            std::filesystem::remove_all(path_, e);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A temperature run from 20 to 80 degrees over `rows` rows.
inline int SampleTemperature(int row, int rows)
{
    return rows > 1 ? 20 + (60 * row) / (rows - 1) : 20;
}
// Channel c's value at a row: a gentle quadratic in the temperature, one per channel.
inline int SampleChannel(int c, int row, int rows)
{
    const int t = SampleTemperature(row, rows);
    return 1500 + 400 * c + (3 - c) * (t - 50) + ((t - 50) * (t - 50)) / (10 + 5 * c);
}

// A three-channel file: 11 integer columns (channels 0..2, seven more, the temperature
// in column 10), or with the monitoring header 16 columns (the temperature in column 10).
inline void WriteThreeChannelFile(const std::string& path, int rows, bool monitoringHeader)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    if (monitoringHeader)
        std::fputs("QoMonitoringScope V3.1 - Data Monitoring Results\r\n", f);
    std::fputs("Sensor: LUMORA3 V1.0\r\nDATE      TIME      CH0  CH1  CH2  ...  TEMP\r\n", f);
    const int columns = monitoringHeader ? 16 : 11;
    for (int r = 0; r < rows; ++r) {
        std::fprintf(f, "03-04-2025 %02d:%02d:%02d", (r / 3600) % 24, (r / 60) % 60, r % 60);
        for (int i = 0; i < columns; ++i) {
            int v = 0;
            if (i < 3)
                v = SampleChannel(i, r, rows);
            else if (i == 10)
                v = SampleTemperature(r, rows);
            else
                v = i;
            std::fprintf(f, " %d", v);
        }
        std::fputs(" OK\r\n", f);
    }
    std::fclose(f);
}

} // namespace comp_test
