#include "model/ExtScanRules.h"

#include <algorithm>
#include <string>

namespace demo {

namespace {

void AddRange(std::vector<ExtColumn> &columns, int input, int32_t start, int32_t end)
{
    if (start < 0)
        return;
    for (int32_t n = start; n <= std::min<int32_t>(end, NUM_SUB_CHANS - 1); ++n)
        columns.push_back({input, static_cast<int>(n)});
}

std::optional<std::string> RangeError(const char *szInput, int32_t start, int32_t end)
{
    if (start < 0 || (start <= end && end < NUM_SUB_CHANS))
        return std::nullopt;
    return std::string("The ") + szInput + " sub-channels " + std::to_string(start) + " to " + std::to_string(end) +
           " of the extended scan setup cannot be scanned: sub-channels run from 0 to 15. Click on extended scan "
           "setup and select the channels again";
}

// Sub-channels 1..end of one channel whose range starts at 0, in one scan.
void OffsetOneChannel(double *pValues, int32_t end, std::array<double, NUM_SUB_CHANS> &subMin,
                      std::array<double, NUM_SUB_CHANS> &subMax)
{
    const int32_t last = std::min<int32_t>(end, NUM_SUB_CHANS - 1);
    for (int32_t i = 1; i <= last; ++i) {
        const size_t n = static_cast<size_t>(i);
        pValues[n] -= pValues[0];
        subMin[n] = std::min(subMin[n], pValues[n]);
        subMax[n] = std::max(subMax[n], pValues[n]);
    }
}

} // namespace

std::vector<ExtColumn> ExtendedColumns(const BoardSettings &s)
{
    std::vector<ExtColumn> columns;
    AddRange(columns, 0, s.ExAD0Start, s.ExAD0End);
    AddRange(columns, 1, s.ExAD1Start, s.ExAD1End);
    if (s.ExAD6)
        columns.push_back({6, 0});
    if (s.ExAD7)
        columns.push_back({7, 0});
    return columns;
}

int32_t ExtendedChannelCount(const BoardSettings &s)
{
    int64_t count = 0;
    if (s.ExAD0Start >= 0)
        count += int64_t{s.ExAD0End} - s.ExAD0Start + 1;
    if (s.ExAD1Start >= 0)
        count += int64_t{s.ExAD1End} - s.ExAD1Start + 1;
    count += s.ExAD6 + s.ExAD7;
    return static_cast<int32_t>(std::clamp<int64_t>(count, INT32_MIN, INT32_MAX));
}

int32_t ExtendedAD0Count(const BoardSettings &s)
{
    if (s.ExAD0Start < 0 || s.ExAD0End > NUM_SUB_CHANS - 1)
        return 0;
    return std::max<int32_t>(0, s.ExAD0End - s.ExAD0Start + 1);
}

std::optional<std::string> ExtendedRangeError(const BoardSettings &s)
{
    if (auto error = RangeError("AD0", s.ExAD0Start, s.ExAD0End))
        return error;
    return RangeError("AD1", s.ExAD1Start, s.ExAD1End);
}

uint8_t DefaultExtendedSelChan(const BoardSettings &s)
{
    if (s.ExAD0Start >= 0)
        return static_cast<uint8_t>(s.ExAD0Start);
    if (s.ExAD1Start >= 0)
        return static_cast<uint8_t>(16 + s.ExAD1Start);
    return s.ExAD6 ? 96 : 112;
}

void TickSubChannel(int32_t &start, int32_t &end, int n, bool bTicked)
{
    if (bTicked) {
        if (start < 0)
            start = end = n;
        else if (n < start)
            start = n;
        else
            end = n;
    } else if (n == start) {
        start = -1;
    } else {
        end = n - 1;
    }
}

ExtColumnPlaces PackExtendedColumns(bool bAD0, bool bAD1, bool bAD6, bool bAD7)
{
    ExtColumnPlaces places;
    auto place = [&places](bool bShown, int &where) {
        if (bShown)
            where = places.Count++;
    };
    place(bAD0, places.AD0);
    place(bAD1, places.AD1);
    place(bAD6, places.AD6);
    place(bAD7, places.AD7);
    return places;
}

void ResetSubChannelExtremes(BoardSettings &s)
{
    s.AD0SubMin.fill(100.0);
    s.AD1SubMin.fill(100.0);
    s.AD0SubMax.fill(-100.0);
    s.AD1SubMax.fill(-100.0);
}

void ApplyOffsetChannel(BoardSettings &s)
{
    if (s.ExValuesPerScan <= 0)
        return;
    const size_t perScan = static_cast<size_t>(s.ExValuesPerScan);
    const size_t scans = std::min<size_t>(s.ExScanCount, s.ExScanValues.size() / perScan);
    const size_t ad1First = static_cast<size_t>(std::max<int32_t>(0, s.ExAD0Count));
    for (size_t scan = 0; scan < scans; ++scan) {
        double *pScan = s.ExScanValues.data() + scan * perScan;
        // A range of sub-channels 0..end holds end + 1 values; a scan too short for them is left alone.
        if (s.ExAD0Start == 0 && static_cast<size_t>(std::min(s.ExAD0End, NUM_SUB_CHANS - 1)) < perScan)
            OffsetOneChannel(pScan, s.ExAD0End, s.AD0SubMin, s.AD0SubMax);
        if (s.ExAD1Start == 0 && ad1First + static_cast<size_t>(std::min(s.ExAD1End, NUM_SUB_CHANS - 1)) < perScan)
            OffsetOneChannel(pScan + ad1First, s.ExAD1End, s.AD1SubMin, s.AD1SubMax);
    }
}

} // namespace demo
