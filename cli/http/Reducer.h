// A board's rows reduced to what a plot can show: per time bucket the least
// and the greatest value of each column. Buckets grow with the columns so
// that a board gives a plot about 100 min/max pairs a second, whatever its rate. Pure; no
// allocation per row.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

constexpr int64_t BUCKET_MS_PER_COLUMN = 20;
constexpr int64_t MAX_BUCKET_MS = 500;
constexpr std::size_t MAX_HELD_BUCKETS = 512;   // a stalled reader loses the oldest
// Columns whose open bucket lives in the reducer itself.
constexpr std::size_t INLINE_COLUMNS = 2;

int64_t BucketMillis(std::size_t nColumns);

// One a board. Each delivery of a board reaches it after the scan loop has
// gone through the other boards' memory, so what a row touches is kept in
// one cache line (up to INLINE_COLUMNS columns) and the row's step is
// inline: a cache miss a delivery, not several.
class alignas(64) CMinMaxReducer {
public:
    explicit CMinMaxReducer(std::size_t nColumns);
    void Add(int64_t llMs, const double* pVolts)
    {
        // Most rows fall into the open bucket: one comparison (none open,
        // or an earlier time, wraps round to a large difference).
        if (static_cast<uint64_t>(llMs) - static_cast<uint64_t>(m_llOpen) >= static_cast<uint64_t>(m_llBucketMs)) {
            Begin(llMs, pVolts);
            return;
        }
        double* p = Open();
        for (std::size_t c = 0; c < m_nColumns; ++c) {
            p[2 * c] = std::min(p[2 * c], pVolts[c]);
            p[2 * c + 1] = std::max(p[2 * c + 1], pVolts[c]);
        }
    }
    // The finished buckets as JSON arrays [t, min0, max0, min1, max1, ...]
    // joined by commas, appended to str, t in milliseconds after llBaseMs
    // (before it: negative); they are then forgotten. With bAll the open
    // bucket too.
    void Take(std::string& str, int64_t llBaseMs, bool bAll = false);
    std::size_t Held() const { return m_nHeld; }
    // Forgets every bucket, the open one too: the next row begins afresh.
    void Clear();

private:
    static constexpr int64_t NONE_OPEN = INT64_MIN;
    double* Open() { return m_nColumns <= INLINE_COLUMNS ? m_aOpen : m_vOpen.data(); }
    void Begin(int64_t llMs, const double* pVolts);
    void Finish();

    // What a row touches: one cache line.
    int64_t m_llOpen = NONE_OPEN;   // the open bucket's start
    int64_t m_llBucketMs;
    std::size_t m_nColumns;
    double m_aOpen[2 * INLINE_COLUMNS] = {};   // min, max per column
    bool m_bOpen = false;
    // The rest.
    std::vector<double> m_vOpen;   // min, max per column, for more columns
    std::vector<double> m_vDone;   // per bucket: start, then min, max per column; a ring
    std::size_t m_nFirst = 0, m_nHeld = 0;
};

}  // namespace cli
