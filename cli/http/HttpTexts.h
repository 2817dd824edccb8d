// What the HTTP side answers, as pure functions of the boards' views: the
// Prometheus text (version 0.0.4), the boards as JSON, a frame of the live
// stream.
#pragma once

#include "BoardView.h"

#include <string>
#include <vector>

namespace cli {

constexpr const char* METRICS_CONTENT_TYPE = "text/plain; version=0.0.4; charset=utf-8";

std::string MetricsText(const std::vector<SBoardView>& vBoards);
// [{"board":..,"state":..,"settings":{...} or null,"counters":{...}}, ...]
std::string BoardsJson(const std::vector<SBoardView>& vBoards);
// {"t":MS,"boards":[{"state":..,"rate":..,"counters":{..},"pts":[...]}, ...]};
// vPoints per board, each the reducer's arrays joined by commas, their
// times after t. Without bCounters only the state and the points: the
// counters change less often than a plot.
std::string FrameJson(int64_t llNowMs, const std::vector<SBoardView>& vBoards, const std::vector<std::string>& vPoints,
                      bool bCounters);
// The same appended to s.
void AppendFrameJson(std::string& s, int64_t llNowMs, const std::vector<SBoardView>& vBoards,
                     const std::vector<std::string>& vPoints, bool bCounters);

}  // namespace cli
