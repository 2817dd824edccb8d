/*
 * Folds rows into time buckets of least and greatest values and writes the finished ones as JSON.
 * A row outside the open bucket reaches Begin, which files that bucket through Finish into the
 * ring m_vDone; Take then empties the ring, oldest first.
 */
#include "Reducer.h"

#include <algorithm>
#include <cmath>
#include <charconv>

namespace cli {

int64_t BucketMillis(std::size_t nColumns)
{
    // No columns count as one. Two columns give 40 ms, 25 reach the cap of 500 ms, and 64 stay
    // there.
    return std::clamp<int64_t>(BUCKET_MS_PER_COLUMN * static_cast<int64_t>(std::max<std::size_t>(nColumns, 1)),
                               BUCKET_MS_PER_COLUMN, MAX_BUCKET_MS);
}

CMinMaxReducer::CMinMaxReducer(std::size_t nColumns)
    : m_llBucketMs(BucketMillis(nColumns)), m_nColumns(nColumns),
      m_vOpen(nColumns > INLINE_COLUMNS ? 2 * nColumns : 0), m_vDone(MAX_HELD_BUCKETS * (1 + 2 * nColumns))
{
}

void CMinMaxReducer::Finish()
{
    if (!m_bOpen) return;
    const std::size_t nStride = 1 + 2 * m_nColumns;
    // A full ring gives up its oldest bucket, so the slot written below is the one just freed.
    if (m_nHeld == MAX_HELD_BUCKETS) {
        m_nFirst = (m_nFirst + 1) % MAX_HELD_BUCKETS;
        --m_nHeld;
    }
    double* p = &m_vDone[((m_nFirst + m_nHeld) % MAX_HELD_BUCKETS) * nStride];
    p[0] = static_cast<double>(m_llOpen);
    std::copy(Open(), Open() + 2 * m_nColumns, p + 1);
    ++m_nHeld;
    m_bOpen = false;
    m_llOpen = NONE_OPEN;
}

void CMinMaxReducer::Begin(int64_t llMs, const double* pVolts)
{
    // The second modulo makes times before zero round down too: with 40 ms buckets 130 opens at
    // 120, and -10 at -40.
    const int64_t llBucket = llMs - ((llMs % m_llBucketMs) + m_llBucketMs) % m_llBucketMs;
    Finish();
    m_llOpen = llBucket;
    m_bOpen = true;
    double* p = Open();
    for (std::size_t c = 0; c < m_nColumns; ++c) p[2 * c] = p[2 * c + 1] = pVolts[c];
}

void CMinMaxReducer::Clear()
{
    m_bOpen = false;
    m_llOpen = NONE_OPEN;
    m_nFirst = m_nHeld = 0;
}

void CMinMaxReducer::Take(std::string& str, int64_t llBaseMs, bool bAll)
{
    if (bAll) Finish();
    const std::size_t nStride = 1 + 2 * m_nColumns;
    char sz[32];
    for (std::size_t k = 0; k < m_nHeld; ++k) {
        const double* p = &m_vDone[((m_nFirst + k) % MAX_HELD_BUCKETS) * nStride];
        // No comma after '[', so a caller may pass text that ends in an array just opened.
        if (!str.empty() && str.back() != '[') str += ',';
        str += '[';
        str.append(sz, std::to_chars(sz, sz + sizeof sz, static_cast<int64_t>(p[0]) - llBaseMs).ptr);
        for (std::size_t i = 1; i < nStride; ++i) {
            str += ',';
            // Volts to five digits, finer than a plot shows them; not a number: null.
            if (std::isfinite(p[i]))
                str.append(sz, std::to_chars(sz, sz + sizeof sz, p[i], std::chars_format::general, 5).ptr);
            else
                str += "null";
        }
        str += ']';
    }
    m_nFirst = m_nHeld = 0;
}

}  // namespace cli
