// The rows of one board gathered into one message, and the two forms of
// that message. The binary form, little-endian throughout:
//
//   offset  size  header (24 bytes)
//        0     1  format version (1)
//        1     1  reserved, 0
//        2     2  columns C: volts per row
//        4     4  rows N
//        8     8  scan number of the first row (rows follow one scan apart)
//       16     8  time of the first row: nanoseconds since the Unix epoch
//   then N rows of 4 + 8 C + 2 bytes:
//        0     4  microseconds after the first row's time
//        4   8 C  volts, IEEE 754 double, in column order
//    4+8 C     1  digital inputs
//    5+8 C     1  flags (RowFlags): 1 checksum error, 2 buffer overflow, 4 A/D fault
//                 (sticky, as the board's records stood), 8 first row after
//                 a resumption
//
// The JSON form holds the same fields by name. Pure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

constexpr uint8_t BATCH_FORMAT_VERSION = 1;
constexpr std::size_t BATCH_HEADER_BYTES = 24;

enum class EPayload { Binary, Json };

constexpr std::size_t BatchRowBytes(std::size_t nColumns) { return 4 + 8 * nColumns + 2; }

class CBatch {
public:
    explicit CBatch(std::size_t nColumns) : m_nColumns(nColumns) {}

    bool Empty() const { return m_vDigIn.empty(); }
    std::size_t Rows() const { return m_vDigIn.size(); }
    std::size_t Columns() const { return m_nColumns; }
    uint64_t FirstScan() const { return m_ullFirstScan; }
    int64_t FirstTimeNs() const { return m_llFirstNs; }
    // A row belongs in this batch when its scan number follows the last and
    // its time is within 4294 s of the first; otherwise the batch is sent first.
    bool Fits(uint64_t ullScan, int64_t llTimeNs) const;
    void Add(uint64_t ullScan, int64_t llTimeNs, const double* pVolts, uint8_t bDigIn, uint8_t bFlags);
    void Clear();

    std::string Encode(EPayload e) const;

private:
    std::string EncodeBinary() const;
    std::string EncodeJson() const;

    std::size_t m_nColumns;
    uint64_t m_ullFirstScan = 0;
    int64_t m_llFirstNs = 0;
    std::vector<uint32_t> m_vOffsetUs;
    std::vector<double> m_vVolts;
    std::vector<uint8_t> m_vDigIn, m_vFlags;
};

}  // namespace cli
