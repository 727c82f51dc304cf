// INI text files: sections "[name]", items "tag = value", lines ending in CR LF.
//
// Writing keeps first-write order (a put of an existing tag replaces it in place),
// integers as "%ld", doubles as "%.16g", strings quoted and escaped
// (\t \n \r \" \\ and \xhh for other control characters), strings whose escaped
// text is over 80 characters as "<tag> Line0001", "<tag> Line0002", ... items of at
// most 80 escaped characters each (so every line reads back within 255), and one
// empty line after each section. Saving goes through a flushed temporary file in the
// target's directory that is renamed over the target, so a failure leaves the target
// as it was.
//
// Reading: ";" starts a comment line, an item splits at the first "=", both sides
// are trimmed, surrounding quotes removed and escapes undone; items before the
// first section and empty tags are ignored; section and tag names compare without
// regard to case or surrounding blanks; characters of a line beyond the object's
// line limit are dropped.
#pragma once

#include <cstddef>
#include <string>

struct IniObject;
using IniText = IniObject*;

// Negative codes of the operations below.
constexpr int INI_ERROR_ARGUMENT = -1;    // a null object, name or value, or a name the format cannot hold
constexpr int INI_ERROR_READ = -2;        // the file cannot be opened or read, or is too large
constexpr int INI_ERROR_WRITE = -3;       // the temporary file cannot be made, written, flushed or renamed
constexpr int INI_ERROR_BAD_NUMBER = -4;  // the item exists but is not a number of the getter's type

IniText Ini_New(int sorted);
void Ini_Dispose(IniText ini);

// The reading variant of the object: the line limit (255 by default; 1024 for
// the compensation program) and whether items with an empty value are ignored.
void Ini_SetMaxLineLength(IniText ini, int characters);
void Ini_SetIgnoreEmptyValues(IniText ini, bool ignore);

// 0 on success, a negative code on failure. Only a plain file is read, and the open never
// waits (platform/utility/read_file.h); after INI_ERROR_READ errno tells why the file
// could not be read.
int Ini_ReadFromFile(IniText ini, const char* path);
// A target the user may not write is kept (platform/utility/utility.h); after a
// negative answer errno tells why the file could not be written.
int Ini_WriteToFile(IniText ini, const char* path);
// The same on memory: reading parses size bytes (NUL bytes included) as a file's contents;
// writing gives the exact bytes a file would hold.
int Ini_ReadFromMemory(IniText ini, const char* data, size_t size);
int Ini_WriteToString(IniText ini, std::string* text);

int Ini_PutString(IniText ini, const char* section, const char* tag, const char* value);
int Ini_PutInt(IniText ini, const char* section, const char* tag, long value);
int Ini_PutDouble(IniText ini, const char* section, const char* tag, double value);

// Getters answer 1 when the item was found, 0 when it is missing (a string buffer
// is then emptied, a number left unchanged; a blank number counts as missing), and a
// negative code for a malformed number. A string is cut to bufferSize - 1 characters.
int Ini_GetStringIntoBuffer(IniText ini, const char* section, const char* tag, char* buffer,
                            size_t bufferSize);
int Ini_GetInt(IniText ini, const char* section, const char* tag, int* value);
int Ini_GetDouble(IniText ini, const char* section, const char* tag, double* value);

// 1 when the section exists, else 0.
int Ini_SectionExists(IniText ini, const char* section);

// Enumeration in file order, indices from 1. A name stays valid until the object changes.
// The Nth getters answer 1 and set *name, or 0 when there is no such entry.
int Ini_NumberOfSections(IniText ini);
int Ini_NthSectionName(IniText ini, int index, const char** name);
int Ini_NumberOfItems(IniText ini, const char* section);
int Ini_NthItemName(IniText ini, const char* section, int index, const char** name);
