// The end of a scan run for machines: --summary FILE.json, written after
// every sink closed.
#pragma once

#include "run/BoardCourse.h"
#include "run/RunShared.h"

#include <deque>

namespace cli {

// True without --summary; false, said, when the file cannot be written.
bool WriteSummaryFile(SRunShared& run, const std::deque<CBoardCourse>& vCourses, int nStatus);

}  // namespace cli
