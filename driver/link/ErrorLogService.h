// What the link asks of the board's error-log part: the configuration
// file's log requests for the board's address, carried out once a connect
// succeeds and after each self-test read. The error-log part (errorlog/)
// implements it; the board owns it from its registration on. A board
// without one (a program that has the link without the error logs) carries
// out no requests.
#pragma once

class CErrorLogService {
public:
    virtual ~CErrorLogService() = default;
    // Reads the configuration file and carries out its "LOG:", "READ LOG:"
    // and "RESET LOG:" lines that name pszMyIP, each for the board's sake
    // only: outcomes go to the trace.
    virtual void CheckForAnyLogTokens(const char* pszMyIP) = 0;
};
