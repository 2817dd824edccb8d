// What waits to go to the broker for one board, and what became of it: the
// settings (retained, sent again after every reconnection), the latest
// status (a newer one replaces one not yet sent, and the last one is sent
// again after a reconnection), the batches in a bounded queue, and the
// messages in flight until the broker acknowledges them (QoS 1).
// Threads: the scan loop hands messages over and reads the counts; the
// link's thread takes the messages out and reports what the broker did
// with them. Every field is under m_Mutex, held only for the moment of a call.
#pragma once

#include "PublishQueue.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace cli {

class CMqttOutbox {
public:
    enum class EKind { Meta, Status, Batch };
    struct SMessage {
        EKind eKind = EKind::Batch;
        SOutgoing out;   // a meta or a status: its text, no scans
    };

    explicit CMqttOutbox(std::size_t nQueue) : m_Queue(nQueue) {}

    // The scan loop's side.
    void SetMeta(std::string strJson);
    void SetStatus(std::string strJson);
    // False when the queue was full (the batch is counted as dropped).
    bool PushBatch(SOutgoing&& m);
    SLinkCounts Counts() const;

    // The link's side.
    bool Connected() const;
    int InFlight() const;
    bool Drained() const;
    // The next message: the settings when due, then the status, then the
    // batch the last connection could not take, then the queue's first.
    std::optional<SMessage> Take();
    // The connection did not take it: it goes first on the next (a newer
    // status wins over the returned one).
    void PutBack(SMessage&& m);
    // The connection took it, as message nMid; bAcks: the broker will
    // acknowledge it (QoS 1), else it counts as sent now.
    void Sent(const SMessage& m, int nMid, bool bAcks);
    void Acknowledged(int nMid);
    // The connection came up: a restarted broker may have lost the retained
    // settings, and may hold the last will it published when it went down,
    // so both go out again. Returns the messages in flight, which
    // libmosquitto sends again.
    int Up();
    // The connection is down; whether it was up.
    bool Down();

private:
    mutable std::mutex m_Mutex;
    CBoundedQueue m_Queue;
    std::optional<SOutgoing> m_optHeld;   // a batch the connection could not take
    std::string m_strMeta;
    bool m_bMetaDue = false;
    std::optional<std::string> m_optStatus;
    std::string m_strLastStatus;
    std::unordered_map<int, uint64_t> m_mapBatchMids;   // the scans of each batch in flight
    int m_nInFlight = 0;
    uint64_t m_ullSent = 0, m_ullReconnects = 0;
    bool m_bConnected = false, m_bEverConnected = false;
};

}  // namespace cli
