// The board's error-log memory and the transfer that answers a log read.
#pragma once

#include "SimConfig.h"

#include <cstdint>
#include <vector>

namespace sim {

class CLogMemory {
public:
    // False (record not kept) when it does not fit into the memory.
    bool Add(const SLogRecord& rec);
    void Clear() { m_vRecords.clear(); m_nBytes = 0; }
    std::size_t BytesUsed() const { return m_nBytes; }
    const std::vector<SLogRecord>& Records() const { return m_vRecords; }

private:
    std::vector<SLogRecord> m_vRecords;
    std::size_t m_nBytes = 0;
};

// Header (N, S, checksum), then each record (L, month, day, hour, minute,
// second, data, code, text, checksum), shaped by the transfer faults.
std::vector<uint8_t> BuildLogTransfer(const std::vector<SLogRecord>& vRecords, const SLogFaults& faults);

}  // namespace sim
