/*
 * Maps a callback name to its help text and shows that text in a message pop-up. ShowHelpText asks
 * HelpText, which walks a fixed table and compares names with strcmp. It pops up only when a text
 * was found; a null name or an unlisted one gives nullptr and so no pop-up.
 */
#include "compensation_program/help_texts.h"

#include <cstring>

#include "platform/ui/ui.h"

namespace {

struct HelpEntry {
    const char* callback;
    const char* text;
};

// Blanks at either end belong to the texts.
constexpr HelpEntry helpTexts[] = {
    {"CBF_EditSelectSensor", "Select the sensor for temperature compensation."},
    {"CBF_ButtonConnect", " Open a panel to select an interface protocol."},
    {"CBF_ButtonTryToConnect", " Try to connect sensor."},
    {"CBF_ButtonAccept", " Accept settings and return to main panel."},
    {"CBF_EditCommunicationProtocol", " Select RS232 or TCP/IP Interface. "},
    {"CBF_EditSelectComPort", " Select a serial COM-PORT."},
    {"CBF_EditSelectBaudrate",
     "Select the Baudrate for data transfer. \n\nAttention! Sensor and user surface \n"
     "must work with the same Baudrate. "},
    {"CBF_StringIpAdress", " Select a Server by name or IP address."},
    {"CBF_StringPortNumber", " Select a port number."},
};

} // namespace

const char* HelpText(const char* callbackName)
{
    if (!callbackName)
        return nullptr;
    // Linear search in table order: the first entry whose callback name matches exactly wins, so a
    // duplicate name later in the table would never be reached.
    for (const HelpEntry& e : helpTexts)
        if (std::strcmp(e.callback, callbackName) == 0)
            return e.text;
    return nullptr;
}

void ShowHelpText(const char* callbackName)
{
    if (const char* text = HelpText(callbackName))
        MessagePopup("INFO!", text);
}
