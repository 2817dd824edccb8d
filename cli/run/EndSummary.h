// The end of a scan run for people: a line per board on standard error,
// its scans, flags, files, board clock, resumptions and how it ended.
#pragma once

#include "run/BoardCourse.h"
#include "run/RunShared.h"

#include <deque>

namespace cli {

// After every sink closed (the rows written are final).
void SayEndSummary(SRunShared& run, const std::deque<CBoardCourse>& vCourses);

}  // namespace cli
