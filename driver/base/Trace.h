// The driver's trace log: "Ravix.dbg" beside the loaded library, opened at load
// when "Ravix.cfg" there holds a non-zero DEBUG level.
#pragma once

#include <string>

extern int g_nDebugLevel;

// True when a line of this level would be written; callers on hot paths test
// it before formatting anything.
inline bool TraceOn(int nLevel) { return nLevel <= g_nDebugLevel; }

// Reads the level from the configuration file and opens the trace file.
void ReadDebugLevel();
// Same, with the folder given (tests, and the library start with its own folder).
void ReadDebugLevelIn(const std::string& strFolder);
// One time-stamped line, unconditional while the trace file is open.
void TraceWrite(const char* pszText);
// A levelled, printf-formatted line.
void TraceLevel(int nLevel, const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
// Closes the trace file (Pub_Exit); nothing is written afterwards.
void TraceClose();

// The folder of the loaded driver library, and the configuration file in it.
const std::string& DriverFolder();
std::string ConfigFilePath();

// The debug line of the configuration file: a line without "//" that holds
// "DEBUG" (any case) and after it "=" followed by at least one character.
// Returns true and the level (decimal after the "=", blanks skipped, none = 0)
// when the line matches.
bool ParseDebugLine(const char* pszLine, int* pnLevel);
