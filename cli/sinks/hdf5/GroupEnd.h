// The end of a board's group: its counters of the run and this file's
// first and last row times, as attributes made with the group (zero, the
// times empty) and written over in place when the file is closed, which
// takes no room: a full disk cannot tear the file there.
#pragma once

#include "RecordingGroup.h"
#include "sinks/RowSink.h"

#include <cstdint>
#include <vector>

namespace cli {

struct SGroupEnd {
    SLinkCounters counters;
    WallTime tEnd{};
};

// Makes the end's attributes, zero; false when the library failed.
bool CreateEndAttributes(hid_t hGroup);

// Writes the end of group g (its rows in the file and its segments) into
// the attributes made for it.
bool WriteEndAttributes(const SRecordingGroup& g, const SGroupEnd& end);

}  // namespace cli
