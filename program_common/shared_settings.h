// What both programs' settings files and communication controls hold alike: the
// sections "PANEL POSITION" and "IP ADDRESSES", the server history of the
// server combo box, and the start directory of their file dialogs.
#pragma once

#include <cstddef>
#include <string>

#include "platform/ini/ini.h"

constexpr int SERVER_HISTORY_MAX = 10;

// The server field's commit: the text becomes ipAdress and moves to the top of the
// history, without a second copy, ten entries at most.
void UpdateServerHistory(int panel, int serverControl);

// "PANEL POSITION": a maximised window stays maximised; otherwise position and size,
// each missing or malformed item taking its default, the size bounded to the screen
// and the position so that the title bar stays on it. Without a zoom item nothing changes.
void LoadWindowState(IniText ini, int mainPanel);
void PutWindowState(IniText ini, int mainPanel);

// "IP ADDRESSES": "LIST ITEMS" entries (ten at most), missing ones skipped without a gap.
void LoadServerHistory(IniText ini, int panel, int serverControl);
void PutServerHistory(IniText ini, int panel, int serverControl);

// A remembered path that names a directory is the dialog's start directory itself;
// otherwise its drive and directory. A result that does not fit is left empty.
void DialogStartDirectory(const char* path, char* directory, size_t size);

// The file dialog of a save the user asked for. While the file chosen is one of the
// program's own settings files (ownFiles: count names in projectDir, compared as files,
// not as texts), a message names it and the dialog opens again, so another name can be
// chosen; such a file is never handed back. Answers the dialog's answer; above 0 the
// chosen path is in path (MAX_PATHNAME_LEN bytes).
int SelectSaveFile(const char* directory, const char* defaultName, const char* filter, const char* title,
                   int buttonLabel, char* path, const char* projectDir, const char* const ownFiles[], int count);

// Reads the program's settings file into ini at start; true when it was read. One that is
// there but cannot be read (no right to it, or no plain file: a FIFO, a device, a
// directory) is told on standard error with the reason, and the program starts with its
// defaults; a missing one is a first start and told nowhere.
bool ReadSettingsFile(IniText ini, const char* path);

// Where a settings file that could not be written is told: in a message on ACCEPT,
// where the user looks; on standard error at the program's end, when no window is left.
enum class SettingsSave { OnAccept, AtEnd };
// Tells that a settings file saved by the program could not be written, with the
// reason (errno as the write left it).
void ReportSettingsNotSaved(const char* path, int error, SettingsSave when);
// "<what> \n<path>\ncould not be written: <reason>." for the message of a failed save.
std::string FileNotWrittenText(const char* what, const char* path, int error);
