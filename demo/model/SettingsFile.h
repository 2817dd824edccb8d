// "Ravix.cfg", the program's settings file: eight board blocks, three
// program-wide lines and the lines the program does not know (the driver's
// debug level and error-log requests among them), kept and written back at
// the end. Reading and writing are functions of the file's bytes; the two
// file functions around them only move those bytes.
//
// The file is typed by people as well as written by the program, so reading
// accepts any bytes: a value that cannot be used costs its own setting and
// is reported by its line; the rest of the file is read all the same.
#pragma once

#include "model/BoardSettings.h"
#include "model/ConfigFileRead.h"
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
// that is missing leaves its field as it is. A value that does not convert
// or lies outside what its field allows leaves the field as it is too, or
// takes its clamp where the field has one (a count of 0 is 1, above its
// maximum the maximum; a priority outside 0..5 is 5); reading goes on with
// the next line. Foreign lines are appended to ExtraCfgLines until it holds
// MAX_EXTRA_CFG_LINES. Returns the lines (1-based, in order) whose values
// were not used as they stand.
std::vector<int> ReadSettingsText(std::string_view fileText, AppSettings &settings);

// The whole file: 8 blocks of LINES_PER_BOARD_BLOCK lines, the program-wide
// lines, then ExtraCfgLines; every line ended by CR LF.
std::string WriteSettingsText(const AppSettings &settings);

struct SettingsLoad {
    ConfigFileState State = ConfigFileState::Absent;
    std::vector<int> BadLines; // as ReadSettingsText returns them
};

// ReadSettingsText on the file at path, when it is a regular file (at most
// SETTINGS_FILE_READ_LIMIT bytes of it, cut at a line end); nothing is read
// when the file is missing, cannot be read or is something else.
SettingsLoad LoadSettingsFile(const std::string &path, AppSettings &settings);

// What the program says about a load, or "" when there is nothing to say
// (read cleanly, or no file: a first run has none).
std::string SettingsLoadMessage(const std::string &path, const SettingsLoad &load);

// Writes WriteSettingsText into a new file beside path, flushes it to the
// disk and renames it over path, so the old file stays whole until the new
// one is. Returns "" on success, else a message naming the path and the
// reason ("Could not save the settings to /x/Ravix.cfg: Permission denied").
std::string SaveSettingsFile(const std::string &path, const AppSettings &settings);

} // namespace demo
