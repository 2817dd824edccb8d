// The shown board's error log, as the self test and the error-log window read it.
#pragma once

#include <ravix/ravix.h>

#include <string>

namespace demo {

// The shown board's log text and its memory line ("" when the board gave
// neither); LastResult gets each driver result.
std::string GetErrorLogText();

// True when the board's second self-test report has a "Corrupted Log Memory"
// line. Firmware before 05-02-2007 has no such report and is never corrupt;
// a board that does not answer is not either.
bool IsLogMemoryCorrupt(SSCAN_OBJ *pObj);

} // namespace demo
