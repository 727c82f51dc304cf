// Holding controls off while an exchange with the sensor waits: the reply waits
// process events, so without this a second exchange could start inside the first
// and reuse its frames, or the correction table could change while it is sent.
#pragma once

#include <vector>

// Dims controls and gives each its own dimmed state back on Release (or at the end
// of the scope), last held first.
class ControlHoldOff {
public:
    ControlHoldOff() = default;
    ControlHoldOff(const ControlHoldOff&) = delete;
    ControlHoldOff& operator=(const ControlHoldOff&) = delete;
    ~ControlHoldOff() { Release(); }

    void Hold(int panel, int control);
    void Release();

private:
    struct Held {
        int panel;
        int control;
        int wasDimmed;
    };
    std::vector<Held> held_;
};

// During a transfer of the correction table: every control that would start another
// exchange or change the table (send, calculate correction and curves, load data, get
// equation, reset, the six POTENCY controls, the reference temperature, the sensor type
// ring, CONNECT and TRY TO CONNECT).
void HoldTransferControls(ControlHoldOff& hold);
// During a connection attempt: SEND and TRY TO CONNECT.
void HoldConnectControls(ControlHoldOff& hold);
