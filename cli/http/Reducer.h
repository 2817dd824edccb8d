// A board's rows reduced to what a plot can show: per time bucket the least
// and the greatest value of each column. Buckets grow with the columns so
// that a board gives a plot about 100 min/max pairs a second, whatever its rate. Pure; no
// allocation per row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

constexpr int64_t BUCKET_MS_PER_COLUMN = 20;
constexpr int64_t MAX_BUCKET_MS = 500;
constexpr std::size_t MAX_HELD_BUCKETS = 512;   // a stalled reader loses the oldest

int64_t BucketMillis(std::size_t nColumns);

class CMinMaxReducer {
public:
    explicit CMinMaxReducer(std::size_t nColumns);
    void Add(int64_t llMs, const double* pVolts);
    // The finished buckets as JSON arrays [t, min0, max0, min1, max1, ...]
    // joined by commas, appended to str, t in milliseconds after llBaseMs
    // (before it: negative); they are then forgotten. With bAll the open
    // bucket too.
    void Take(std::string& str, int64_t llBaseMs, bool bAll = false);
    std::size_t Held() const { return m_nHeld; }
    // Forgets every bucket, the open one too: the next row begins afresh.
    void Clear();

private:
    void Finish();
    std::size_t m_nColumns;
    int64_t m_llBucketMs;
    bool m_bOpen = false;
    int64_t m_llOpen = 0;   // the open bucket's start
    std::vector<double> m_vOpen;   // min, max per column
    std::vector<double> m_vDone;   // per bucket: start, then min, max per column; a ring
    std::size_t m_nFirst = 0, m_nHeld = 0;
};

}  // namespace cli
