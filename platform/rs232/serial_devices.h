// Which device a port number opens (inside the serial-port service and its tests).
#pragma once

#include <string>
#include <vector>

namespace rs232 {

// The default numbering: from the given /dev names, the UARTs ("ttyS<n>"), then USB
// adapters ("ttyUSB<n>"), then modem-class USB devices ("ttyACM<n>"), each group by
// number; other names are dropped. Port 1 is the first entry.
std::vector<std::string> OrderSerialDevices(const std::vector<std::string>& names);

// The machine's serial devices in that order, as /dev paths. A ttyS entry counts
// only when a UART stands behind it (its sysfs "type" is not 0): most machines have
// ttyS nodes for ports that are not fitted.
std::vector<std::string> MachineSerialDevices();

// The device of port n: its item COM<n> in "SerialPorts.ini" of the program directory
// (section [PORTS]; a name without a slash is taken in /dev), else the n-th entry of
// MachineSerialDevices(), else "".
std::string PortDevice(int port);

} // namespace rs232
