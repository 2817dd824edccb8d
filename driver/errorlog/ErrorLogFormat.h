// Text rendering of decoded error-log records: the code names, one record,
// the text handed to the application and the report file's content.
#pragma once

#include "ravix/ravix.h"

#include <cstdint>
#include <string>

// The name of a board log code, else its decimal number.
std::string CodeToStr(uint8_t bCode);

// "\n MM/DD hh:mm:ss, NAME", then "\n------- TEXT" when the record has text,
// then "\n". The text is copied as bytes (up to bTextLen, or an earlier NUL),
// never used as a format.
std::string FormatErrorRecord(const ERROR_RECORD& record);

// Records 1..n-1 (record 0 is left out of the application's text).
std::string RenderErrorLogText(const ERROR_RECORD* pRecords, uint32_t n);

// The report file: every record from 0, or "Vorla has no logs", then
// "\n Percentage memory used %d".
std::string RenderReportFile(const ERROR_RECORD* pRecords, uint32_t n, uint8_t bPercent);
