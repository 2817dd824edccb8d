// "Ravix.cfg", the program's settings file: eight board blocks, three
// program-wide lines and the lines the program does not know (the driver's
// debug level and error-log requests among them), kept and written back at
// the end. Reading and writing are functions of the file's bytes; the two
// file functions around them only move those bytes.
//
// The file is typed by people as well as written by the program, so reading
// accepts any bytes: what does not convert ends the reading, never the
// program.
#pragma once

#include "model/BoardSettings.h"
#include "model/SettingsNumbers.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

inline constexpr const char *SETTINGS_FILE_NAME = "Ravix.cfg";
inline constexpr int MAX_EXTRA_CFG_LINES = 20;   // foreign lines kept
inline constexpr int LINES_PER_BOARD_BLOCK = 192;
// A file written by the program is about 30 KB; past this only the lines
// before the limit are read, so a runaway file cannot stall the start.
inline constexpr std::size_t SETTINGS_FILE_READ_LIMIT = std::size_t{1} << 20;

struct AppSettings {
    std::array<BoardSettings, NUM_SLOTS> Boards; // start values of SetBoardDefaults
    uint8_t EventThreadPriority = 0;             // 0 Idle .. 5 Highest
    uint8_t PollThreadPriority = 0;
    int32_t BkgGrphColor = COLOR_RED; // the graph window's background
    std::vector<std::string> ExtraCfgLines; // foreign lines, in file order
    // -1, or the scan type to put into the slot's scan object (bScanType):
    // reading sets it for every board block it gets as far as the scan type.
    std::array<int, NUM_SLOTS> ScanObjScanType{-1, -1, -1, -1, -1, -1, -1, -1};
};
static_assert(NUM_SLOTS == 8, "ScanObjScanType's start value lists eight slots");

// Reads the file's bytes into settings, which hold the start values: a key
// that is missing leaves its field as it is; a value that does not convert
// or does not fit its field ends the reading there (later fields, boards,
// the program-wide lines and the foreign lines keep what they held).
// Foreign lines are appended to ExtraCfgLines until it holds
// MAX_EXTRA_CFG_LINES.
void ReadSettingsText(std::string_view fileText, AppSettings &settings);

// The whole file: 8 blocks of LINES_PER_BOARD_BLOCK lines, the program-wide
// lines, then ExtraCfgLines; every line ended by CR LF.
std::string WriteSettingsText(const AppSettings &settings);

// ReadSettingsText on the file at path (at most SETTINGS_FILE_READ_LIMIT
// bytes of it, cut at a line end). False, with nothing read, when the file
// cannot be opened or is not a regular file.
bool LoadSettingsFile(const std::string &path, AppSettings &settings);

// Writes WriteSettingsText into a new file beside path, flushes it to the
// disk and renames it over path, so the old file stays whole until the new
// one is. Returns "" on success, else a message naming the path and the
// reason ("Could not save the settings to /x/Ravix.cfg: Permission denied").
std::string SaveSettingsFile(const std::string &path, const AppSettings &settings);

} // namespace demo
