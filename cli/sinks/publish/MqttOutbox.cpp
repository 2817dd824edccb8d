/*
 * Keeps one board's messages between the scan loop and the link's thread, each call under the one
 * mutex. A message leaves through Take and then either comes back through PutBack or is reported
 * with Sent and, at QoS 1, later with Acknowledged. Only then does a batch count as sent, and
 * Drained holds only when nothing waits and nothing is in flight.
 */
#include "MqttOutbox.h"

namespace cli {

using Lock = std::lock_guard<std::mutex>;

void CMqttOutbox::SetMeta(std::string strJson)
{
    const Lock lock(m_Mutex);
    m_strMeta = std::move(strJson);
    m_bMetaDue = true;
}

void CMqttOutbox::SetStatus(std::string strJson)
{
    const Lock lock(m_Mutex);
    // Take moves m_optStatus away, so Up needs this copy to send the status again.
    m_strLastStatus = strJson;
    m_optStatus = std::move(strJson);
}

bool CMqttOutbox::PushBatch(SOutgoing&& m)
{
    const Lock lock(m_Mutex);
    return m_Queue.Push(std::move(m));
}

SLinkCounts CMqttOutbox::Counts() const
{
    const Lock lock(m_Mutex);
    SLinkCounts k;
    k.ullBatchesSent = m_ullSent;
    k.ullBatchesDropped = m_Queue.BatchesDropped();
    k.ullScansDropped = m_Queue.ScansDropped();
    k.ullReconnects = m_ullReconnects;
    // A batch counts as queued until it is acknowledged: 3 in the queue, 1 held and 2 in flight
    // give 6.
    k.nQueued = m_Queue.Size() + (m_optHeld ? 1 : 0) + m_mapBatchMids.size();
    k.ullScansQueued = m_Queue.ScansQueued() + (m_optHeld ? m_optHeld->ullScans : 0);
    for (const auto& [nMid, ullScans] : m_mapBatchMids) k.ullScansQueued += ullScans;
    k.bConnected = m_bConnected;
    return k;
}

bool CMqttOutbox::Connected() const
{
    const Lock lock(m_Mutex);
    return m_bConnected;
}

int CMqttOutbox::InFlight() const
{
    const Lock lock(m_Mutex);
    return m_nInFlight;
}

bool CMqttOutbox::Drained() const
{
    const Lock lock(m_Mutex);
    return m_Queue.Empty() && !m_optHeld && !m_bMetaDue && !m_optStatus && m_nInFlight == 0;
}

std::optional<CMqttOutbox::SMessage> CMqttOutbox::Take()
{
    const Lock lock(m_Mutex);
    SMessage m;
    if (m_bMetaDue && !m_strMeta.empty()) {
        m.eKind = EKind::Meta;
        m.out.strPayload = m_strMeta;
        m_bMetaDue = false;
    } else if (m_optStatus) {
        m.eKind = EKind::Status;
        m.out.strPayload = std::move(*m_optStatus);
        m_optStatus.reset();
    } else if (m_optHeld) {
        m.out = std::move(*m_optHeld);
        m_optHeld.reset();
    } else if (!m_Queue.Empty()) {
        m.out = m_Queue.Pop();
    } else {
        return std::nullopt;
    }
    return m;
}

void CMqttOutbox::PutBack(SMessage&& m)
{
    const Lock lock(m_Mutex);
    // Take looks at the held batch before the queue, so a returned batch keeps its place in the
    // order.
    if (m.eKind == EKind::Batch) m_optHeld = std::move(m.out);
    else if (m.eKind == EKind::Meta) m_bMetaDue = true;
    else if (!m_optStatus) m_optStatus = std::move(m.out.strPayload);
}

void CMqttOutbox::Sent(const SMessage& m, int nMid, bool bAcks)
{
    const Lock lock(m_Mutex);
    if (!bAcks) {
        if (m.eKind == EKind::Batch) ++m_ullSent;
        return;
    }
    ++m_nInFlight;
    if (m.eKind == EKind::Batch) m_mapBatchMids.emplace(nMid, m.out.ullScans);
}

void CMqttOutbox::Acknowledged(int nMid)
{
    const Lock lock(m_Mutex);
    if (m_nInFlight > 0) --m_nInFlight;
    // Only batches are in the map: the acknowledgement of a meta or a status lowers the in-flight
    // count and nothing else.
    if (m_mapBatchMids.erase(nMid)) ++m_ullSent;
}

int CMqttOutbox::Up()
{
    const Lock lock(m_Mutex);
    m_bConnected = true;
    // The first connection is no reconnection: after three calls of Up the count is 2.
    if (m_bEverConnected) ++m_ullReconnects;
    m_bEverConnected = true;
    if (!m_strMeta.empty()) m_bMetaDue = true;
    if (!m_optStatus && !m_strLastStatus.empty()) m_optStatus = m_strLastStatus;
    return m_nInFlight;
}

bool CMqttOutbox::Down()
{
    const Lock lock(m_Mutex);
    const bool bWas = m_bConnected;
    m_bConnected = false;
    return bWas;
}

}  // namespace cli
