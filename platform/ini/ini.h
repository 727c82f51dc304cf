// INI text files: sections "[name]", items "tag = value", lines ending in CR LF.
//
// Writing keeps first-write order (a put of an existing tag replaces it in place),
// integers as "%ld", doubles as "%.16g", strings quoted and escaped
// (\t \n \r \" \\ and \xhh for other control characters), values over 80
// characters as "<tag> Line0001", "<tag> Line0002", ... items, and one empty line
// after each section. Saving goes through a flushed temporary file in the target's
// directory that is renamed over the target, so a failure leaves the target as it was.
//
// Reading: ";" starts a comment line, an item splits at the first "=", both sides
// are trimmed, surrounding quotes removed and escapes undone; items before the
// first section and empty tags are ignored; section and tag names compare without
// regard to case or surrounding blanks; characters of a line beyond the object's
// line limit are dropped.
#pragma once

#include <cstddef>

struct IniObject;
using IniText = IniObject*;

IniText Ini_New(int sorted);
void Ini_Dispose(IniText ini);

// The reading variant of the object: the line limit (255 by default; 1024 for
// the compensation program) and whether items with an empty value are ignored.
void Ini_SetMaxLineLength(IniText ini, int characters);
void Ini_SetIgnoreEmptyValues(IniText ini, bool ignore);

// 0 on success, a negative code on failure.
int Ini_ReadFromFile(IniText ini, const char* path);
int Ini_WriteToFile(IniText ini, const char* path);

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
