/*
 * Maps a port number to a device path, with no state kept between calls. PortDevice first looks
 * for an item COM<n> in the mapping file and otherwise falls back to MachineSerialDevices. That
 * function rescans /dev on every call, drops ttyS nodes without a fitted UART, and passes the
 * names to OrderSerialDevices to be filtered and sorted.
 */
#include "platform/rs232/serial_devices.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string_view>

#include "platform/ini/ini.h"
#include "platform/rs232/rs232.h"
#include "platform/utility/utility.h"

namespace rs232 {
namespace {

// The index into this array is the sort key, so ttyS devices come before ttyUSB, and ttyUSB before
// ttyACM.
constexpr std::string_view kGroups[] = {"ttyS", "ttyUSB", "ttyACM"};

// Group index and number of a device name, or false when it is none of ours.
bool Classify(const std::string& name, size_t* group, unsigned long* number)
{
    for (size_t g = 0; g < std::size(kGroups); ++g) {
        std::string_view prefix = kGroups[g];
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string digits = name.substr(prefix.size());
        // A name that has the prefix but a non-digit tail is rejected outright. The six-digit cap
        // keeps stoul within range.
        if (digits.size() > 6 || !std::all_of(digits.begin(), digits.end(),
                                              [](unsigned char c) { return std::isdigit(c); }))
            return false;
        *group = g;
        *number = std::stoul(digits);
        return true;
    }
    return false;
}

bool UartFitted(const std::string& name)
{
    std::ifstream type("/sys/class/tty/" + name + "/type");
    int value = 0;
    // A missing type file or an unreadable value counts as not fitted.
    return type >> value && value != 0;
}

} // namespace

std::vector<std::string> OrderSerialDevices(const std::vector<std::string>& names)
{
    struct Entry {
        size_t group;
        unsigned long number;
        std::string name;
    };
    std::vector<Entry> entries;
    for (const std::string& name : names) {
        Entry e{0, 0, name};
        if (Classify(name, &e.group, &e.number))
            entries.push_back(e);
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // Sorting is numeric, not by string: ttyS10, ttyUSB0, ttyS2 come out as ttyS2, ttyS10,
        // ttyUSB0.
        return a.group != b.group ? a.group < b.group : a.number < b.number;
    });
    std::vector<std::string> ordered;
    for (const Entry& e : entries)
        ordered.push_back(e.name);
    return ordered;
}

std::vector<std::string> MachineSerialDevices()
{
    std::vector<std::string> names;
    if (DIR* dir = opendir("/dev")) {
        while (dirent* d = readdir(dir)) {
            std::string name = d->d_name;
            // Entries such as "." and ".." pass this check and are only dropped later by Classify.
            if (name.compare(0, 4, "ttyS") == 0 && !UartFitted(name))
                continue;
            names.push_back(name);
        }
        closedir(dir);
    }
    std::vector<std::string> paths;
    for (const std::string& name : OrderSerialDevices(names))
        paths.push_back("/dev/" + name);
    return paths;
}

std::string PortDevice(int port)
{
    char dir[MAX_PATHNAME_LEN];
    if (GetProjectDir(dir) == 0) {
        std::string path = std::string(dir) + PATH_SEPARATOR + SERIAL_PORTS_FILE_NAME;
        IniText ini = Ini_New(0);
        std::string device;
        // A missing file, a failed read or an answer other than 1 leaves device empty, so the
        // default numbering is used.
        if (ini != nullptr && Ini_ReadFromFile(ini, path.c_str()) == 0) {
            char value[MAX_PATHNAME_LEN];
            std::string tag = "COM" + std::to_string(port);
            if (Ini_GetStringIntoBuffer(ini, "PORTS", tag.c_str(), value, sizeof value) == 1)
                device = value;
        }
        if (ini != nullptr)
            Ini_Dispose(ini);
        if (!device.empty())
            return device.find('/') == std::string::npos ? "/dev/" + device : device;
    }
    std::vector<std::string> devices = MachineSerialDevices();
    // Port 0, a negative port or one beyond the list answers "".
    if (port >= 1 && static_cast<size_t>(port) <= devices.size())
        return devices[static_cast<size_t>(port) - 1];
    return "";
}

} // namespace rs232
