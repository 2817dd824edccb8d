/*
 * Gathers consecutive rows of one board and turns them into a binary or JSON message. Callers ask
 * Fits before Add, take the message with Encode, and call Clear to start the next batch. The first
 * row fixes the scan number and time that later rows are measured against, and the vectors grow in
 * step, one entry per row and m_nColumns volts.
 */
#include "BatchPayload.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace cli {

namespace {

// Shifting rather than copying memory makes the bytes independent of the host's order: a uint16_t
// 0x0102 goes out as 02, then 01.
template <typename T> void PutLE(std::string& s, T v)
{
    for (std::size_t i = 0; i < sizeof(T); ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutDouble(std::string& s, double f) { PutLE(s, std::bit_cast<uint64_t>(f)); }

void AppendNumber(std::string& s, double f)
{
    // JSON has no NaN or infinity.
    if (!std::isfinite(f)) {
        s += "null";
        return;
    }
    // The shortest form that reads back to the same double takes at most 24 characters, so
    // to_chars cannot run out of room.
    char sz[32];
    const auto r = std::to_chars(sz, sz + sizeof sz, f);
    s.append(sz, r.ptr);
}

template <typename T> void AppendInteger(std::string& s, T v)
{
    char sz[24];
    const auto r = std::to_chars(sz, sz + sizeof sz, v);
    s.append(sz, r.ptr);
}

}  // namespace

bool CBatch::Fits(uint64_t ullScan, int64_t llTimeNs) const
{
    if (Empty()) return true;
    if (ullScan != m_ullFirstScan + Rows()) return false;
    // Division truncates toward zero, so a row up to 999 ns before the first still gets offset 0
    // and fits.
    const int64_t llUs = (llTimeNs - m_llFirstNs) / 1000;
    return llUs >= 0 && llUs <= std::numeric_limits<uint32_t>::max();
}

void CBatch::Add(uint64_t ullScan, int64_t llTimeNs, const double* pVolts, uint8_t bDigIn, uint8_t bFlags)
{
    if (Empty()) {
        m_ullFirstScan = ullScan;
        m_llFirstNs = llTimeNs;
    }
    const int64_t llUs = (llTimeNs - m_llFirstNs) / 1000;
    // A row added without asking Fits is pinned to the range instead of wrapping: an earlier one
    // gets 0, one too late 4294967295.
    m_vOffsetUs.push_back(static_cast<uint32_t>(
        llUs < 0 ? 0 : llUs > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : llUs));
    m_vVolts.insert(m_vVolts.end(), pVolts, pVolts + m_nColumns);
    m_vDigIn.push_back(bDigIn);
    m_vFlags.push_back(bFlags);
}

void CBatch::Clear()
{
    // The first scan and time stay as they were; the next Add overwrites them because the batch is
    // empty.
    m_vOffsetUs.clear();
    m_vVolts.clear();
    m_vDigIn.clear();
    m_vFlags.clear();
}

std::string CBatch::Encode(EPayload e) const { return e == EPayload::Json ? EncodeJson() : EncodeBinary(); }

std::string CBatch::EncodeBinary() const
{
    std::string s;
    // With 8 columns and 10 rows this is 24 + 10 * 70 = 724 bytes, the exact length of the
    // message.
    s.reserve(BATCH_HEADER_BYTES + Rows() * BatchRowBytes(m_nColumns));
    PutLE<uint8_t>(s, BATCH_FORMAT_VERSION);
    PutLE<uint8_t>(s, 0);
    PutLE(s, static_cast<uint16_t>(m_nColumns));
    PutLE(s, static_cast<uint32_t>(Rows()));
    PutLE(s, m_ullFirstScan);
    PutLE(s, static_cast<uint64_t>(m_llFirstNs));
    for (std::size_t i = 0; i < Rows(); ++i) {
        PutLE(s, m_vOffsetUs[i]);
        for (std::size_t c = 0; c < m_nColumns; ++c) PutDouble(s, m_vVolts[i * m_nColumns + c]);
        PutLE(s, m_vDigIn[i]);
        PutLE(s, m_vFlags[i]);
    }
    return s;
}

std::string CBatch::EncodeJson() const
{
    std::string s = "{\"format\":";
    AppendInteger(s, BATCH_FORMAT_VERSION);
    s += ",\"first_scan\":";
    AppendInteger(s, m_ullFirstScan);
    s += ",\"first_time_ns\":";
    AppendInteger(s, m_llFirstNs);
    s += ",\"rows\":";
    AppendInteger(s, Rows());
    s += ",\"columns\":";
    AppendInteger(s, m_nColumns);
    s += ",\"time_us\":[";
    for (std::size_t i = 0; i < Rows(); ++i) {
        if (i) s += ',';
        AppendInteger(s, m_vOffsetUs[i]);
    }
    s += "],\"volts\":[";
    for (std::size_t i = 0; i < Rows(); ++i) {
        s += i ? ",[" : "[";
        for (std::size_t c = 0; c < m_nColumns; ++c) {
            if (c) s += ',';
            AppendNumber(s, m_vVolts[i * m_nColumns + c]);
        }
        s += ']';
    }
    s += "],\"digital\":[";
    for (std::size_t i = 0; i < Rows(); ++i) {
        if (i) s += ',';
        AppendInteger(s, m_vDigIn[i]);
    }
    s += "],\"flags\":[";
    for (std::size_t i = 0; i < Rows(); ++i) {
        if (i) s += ',';
        AppendInteger(s, m_vFlags[i]);
    }
    s += "]}";
    return s;
}

}  // namespace cli
