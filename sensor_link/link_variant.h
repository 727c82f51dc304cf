// What a program that builds the link in decides for it: one instance, linkVariant,
// which the program fills in once its panels are loaded and before the link's
// first use. The link's code is the same for every program; everything in which
// the programs differ stands here.
//
// Controls are (panel handle, control id) pairs; a pair with panel 0 is absent
// and the link leaves it alone. Hooks may be null.
#pragma once

#include <cstdint>

struct CtrlRef {
    int panel = 0;
    int control = 0;
};

constexpr int LINK_VARIANT_MAX_FIELDS = 2;
constexpr int LINK_VARIANT_MAX_BUTTONS = 3;

struct LinkVariant {
    // ---- Controls the link reads: the communication settings (the working copy).
    CtrlRef protocolRing;     // value PROTOCOL_RS232 or PROTOCOL_TCPIP
    CtrlRef comPortRing;      // value the port number
    CtrlRef baudrateRing;     // value the baud index 0..4
    CtrlRef serverField;      // a string control made a combo box (server history)
    CtrlRef portNumberField;  // the TCP port as text
    CtrlRef changeBaudrateButton;  // shown with RS-232 only; absent in a program without it

    // ---- Controls the link writes.
    CtrlRef comPortDisplay;   // the port number, visible with RS-232
    CtrlRef serverDisplay;    // the server name, visible with TCP/IP
    // Status fields: the connect text, the identification text, the error text.
    CtrlRef statusFields[LINK_VARIANT_MAX_FIELDS];
    // Message log (a text box, appended to); absent: the link logs nothing.
    CtrlRef messageLog;
    // Dimmed by every error display (the link-dependent buttons); absent entries skipped.
    CtrlRef errorDimmedButtons[LINK_VARIANT_MAX_BUTTONS];

    // ---- Texts.
    const char* connectStatusText = "TRY TO CONNECT!";  // also logged, with "\n"
    const char* errorStatusText = "TIMEOUT!";

    // ---- Behaviour of the exchange.
    // The exchange's failures and error replies put their texts into comMessage
    // (which the error display logs when there is a message log); off: the
    // display runs without a text of the exchange.
    bool exchangeWritesMessages = true;
    // Error replies the exchange reports: every code, or only the two named codes.
    bool reportAllErrorReplies = false;

    // ---- Identification.
    // Characters of the identification text kept in firmwareVersion (at most
    // FIRMWARE_VERSION_CAPACITY - 1); the status fields show the whole text.
    int firmwareVersionLength = 71;
    // What follows a good identification, after the text is shown.
    void (*continueAfterIdentification)() = nullptr;

    // ---- Opening.
    // Baud rate for an index outside 0..4.
    long fallbackBaudrate = 115200;
    // The program's flags that stop its running loops: the opening of the serial port
    // clears *stopOnOpen; the error display clears every one of them. Null: none.
    uint16_t* stopOnOpen = nullptr;
    uint16_t* stopOnError[LINK_VARIANT_MAX_FIELDS] = {};
    // Brings the error display to the user's eyes (a tab page to the front, a panel shown).
    void (*showErrorDisplay)() = nullptr;

    // ---- The settings file, "COMMUNICATION SETTINGS" of the program's settings file.
    const char* settingsPath = nullptr;         // full path of the program's settings file
    const char* fileTypeKey = "FILE TYPE:";      // item of "GENERAL INFO" that must read "Panel Settings"
    int iniLineLimit = 255;                      // characters of a line the INI reader keeps
    bool iniIgnoreEmptyValues = false;           // the INI reader drops items with an empty value
};

extern LinkVariant linkVariant;

// Puts the variant back to its start values (tests).
void ResetLinkVariant();
