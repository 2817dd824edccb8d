// What a board's group of a recording holds, made when the file is
// created: its attributes (the board's settings, the end's counters to be
// written at the close), its datasets of rows and tables with their
// chunks and filters, the dimension scales and the netCDF attributes that
// let netCDF tools read it.
#pragma once

#include "RecordingGroup.h"
#include "TableRecords.h"
#include "sinks/RowSink.h"

#include <string>

namespace cli {

// The group name of a board: "host:port".
std::string GroupName(const SBoardMeta& meta);

// Makes the group of board m in the file, g holding it open with its
// datasets; false when the library failed (what was made stays open in g).
bool CreateGroupLayout(hid_t hFile, const SBoardMeta& m, const STableTypes& types, int nDeflate,
                       SRecordingGroup& g);

}  // namespace cli
