#include "ErrorLog.h"

#include "driver/link/Frame.h"

namespace sim {

bool CLogMemory::Add(const SLogRecord& rec)
{
    SLogRecord r = rec;
    if (r.strText.size() > 255) r.strText.resize(255);
    const std::size_t nSize = 10 + r.strText.size();
    if (m_nBytes + nSize > LOG_MEMORY_BYTES) return false;
    m_vRecords.push_back(std::move(r));
    m_nBytes += nSize;
    return true;
}

std::vector<uint8_t> BuildLogTransfer(const std::vector<SLogRecord>& vRecords, const SLogFaults& faults)
{
    std::size_t nTotal = 0;
    for (const SLogRecord& r : vRecords) nTotal += 10 + r.strText.size();
    const uint32_t ulN = faults.lAnnounceRecords >= 0 ? static_cast<uint32_t>(faults.lAnnounceRecords)
                                                      : static_cast<uint32_t>(vRecords.size());
    const uint32_t ulS = faults.llAnnounceBytes >= 0 ? static_cast<uint32_t>(faults.llAnnounceBytes)
                                                     : static_cast<uint32_t>(nTotal);
    std::vector<uint8_t> v;
    v.reserve(7 + nTotal);
    v.push_back(static_cast<uint8_t>(ulN >> 8));
    v.push_back(static_cast<uint8_t>(ulN));
    for (int nShift = 24; nShift >= 0; nShift -= 8) v.push_back(static_cast<uint8_t>(ulS >> nShift));
    v.push_back(static_cast<uint8_t>(frame::Sum8(v.data(), 6) + (faults.bBadHeaderChecksum ? 1 : 0)));
    for (std::size_t i = 0; i < vRecords.size(); ++i) {
        const SLogRecord& r = vRecords[i];
        const std::size_t nStart = v.size();
        v.push_back(static_cast<uint8_t>(r.strText.size()));
        v.push_back(r.bMonth);
        v.push_back(r.bDay);
        v.push_back(r.bHour);
        v.push_back(r.bMinute);
        v.push_back(r.bSecond);
        v.push_back(static_cast<uint8_t>(r.usData >> 8));
        v.push_back(static_cast<uint8_t>(r.usData));
        v.push_back(r.bCode);
        v.insert(v.end(), r.strText.begin(), r.strText.end());
        const bool bBad = faults.lBadRecordChecksum >= 0 && static_cast<std::size_t>(faults.lBadRecordChecksum) == i;
        v.push_back(static_cast<uint8_t>(frame::Sum8(v.data() + nStart, v.size() - nStart) + (bBad ? 1 : 0)));
    }
    if (faults.llCutAfterBytes >= 0 && static_cast<std::size_t>(faults.llCutAfterBytes) < v.size())
        v.resize(static_cast<std::size_t>(faults.llCutAfterBytes));
    return v;
}

}  // namespace sim
