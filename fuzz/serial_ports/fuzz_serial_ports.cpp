// "SerialPorts.ini" read by the serial-port service to find a port's device. Only
// the mapping is asked for: no device the file names is opened.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "platform/rs232/serial_devices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzz::InProgramDir("SerialPorts.ini");
    fuzz::WriteFile(path, data, size);
    for (int port : {1, 2, 10, 0, -1}) {
        const std::string device = rs232::PortDevice(port);
        fuzz::Check(device.find('\0') == std::string::npos, "a device path holds no NUL");
    }
    return 0;
}
