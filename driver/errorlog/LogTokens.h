// The error-log requests of the configuration file: lines "LOG:", "READ LOG:"
// and "RESET LOG:" (any case, after leading blanks) followed by "ALL" or a
// list of board addresses joined by "&".
#pragma once

#include <string>

constexpr int LOG_LINE_MAX = 500;  // characters of a line examined

// True when pszLine starts, after blanks, with pszToken (upper-case) compared
// without regard to case; the value is the rest of the line up to a line
// feed, blanks (spaces, tabs, carriage returns) left out.
bool GetLogParam(const char* pszToken, const char* pszLine, std::string* pstrValue);

// True when an item of the "&"-separated list equals pszMyIP exactly
// (blanks ignored; an empty item matches nothing).
bool My_IP_In_List(const char* pszMyIP, const char* pszList);

enum class ELogAction { None, Enable, Read, Reset };

struct SLogRequest {
    ELogAction eAction;  // the token the line holds, None for other lines
    bool bMatches;       // the value is "ALL" or lists this board
};

// One configuration line. "LOG:" is tested first; since the token must come
// right after the blanks, "READ LOG:" and "RESET LOG:" lines are not taken for it.
SLogRequest ParseLogTokenLine(const char* pszLine, const char* pszMyIP);

// The report file name for a board address: "." becomes "_" and ".txt" is
// appended. Characters that could leave the folder or name an odd file
// (path separators, control characters, a leading "-") also become "_", so
// a host name cannot place the report anywhere but in the given folder.
std::string ReportFileName(const char* pszAddressText);
