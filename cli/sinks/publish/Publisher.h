// The broker as one of `ravix scan`'s row sinks, board by board: the
// settings when a scan starts or resumes, the rows in batches (every 100 ms
// or a set number of scans), the link-quality counters every 2 s. The rows'
// times are the board's clock, as in the HDF5 recording. Called
// from the scan loop only; all waiting for the broker happens on the link's
// own thread.
#pragma once

#include "BatchPayload.h"
#include "Formats.h"
#include "MqttLink.h"
#include "PublishJson.h"
#include "PublishOptions.h"
#include "sinks/BoardClockRows.h"
#include "sinks/RowSink.h"
#include "TopicRules.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace cli {

class CPublisher : public IRowSink {
public:
    using Clock = std::chrono::steady_clock;

    // vBoards: the boards' labels, in the order the calls below number them.
    CPublisher(const SPublishOptions& opt, const std::vector<std::string>& vBoards, std::size_t nColumns,
               std::size_t nPointsPerScan);
    // Reads the password and connects; false with the reason (never the password).
    bool Start(std::string& strError) override;

    // The settings go out again after every resumption, as the board gives them then.
    bool WantsFirmware(bool) const override { return true; }
    void BoardBegun(std::size_t n, const SBoardMeta& meta) override;
    void Row(std::size_t n, const SRow& row) override;
    // What came before the link was lost goes out now.
    void LinkLost(std::size_t n) override;
    void LinkResumed(std::size_t n, WallTime tLost, WallTime tResumed) override;
    void BoardResumed(std::size_t n, const SBoardMeta& meta) override;
    void BoardEnded(std::size_t n, const SLinkCounters&) override;
    // Sends batches that are due and the counters every 2 s. A broker that
    // went away is the link's to wait for; false only once the broker
    // refuses the messages themselves.
    bool Service(Clock::time_point now, const std::vector<SLinkCounters>&) override;
    // The last batches and counters; waits for the broker at most 5 s.
    // False when the broker refused the messages, or with --mqtt-must-deliver
    // when a scan did not reach it.
    bool Close(const std::vector<SLinkCounters>&) override;
    std::string Error() const override;

    std::string StatusNote(std::size_t n) const override;
    std::string SummaryNote(std::size_t n) const override;
    std::string SummaryFields(std::size_t n) const override;
    // The scans that did not reach the broker, when there are any.
    std::string EndNote() const override;
    bool BatchCounts(std::size_t n, uint64_t& ullSent, uint64_t& ullDropped) const override
    {
        ullSent = m_vBoards[n].counts.ullBatchesSent;
        ullDropped = m_vBoards[n].counts.ullBatchesDropped;
        return true;
    }

private:
    struct SBoard {
        std::string strLabel;
        CBatch batch;
        SPublishCounters counts;
        std::string strState = "starting";
        SPublishedRun run;
        int64_t llBatchHostNs = 0;   // the run's time of the batch's first row: the batches' pace
        explicit SBoard(std::size_t nColumns) : batch(nColumns) {}
    };
    void Add(std::size_t n, const SRow& row, WallTime tHost);
    void AddWaiting();
    void SendMeta(std::size_t n, const SBoardMeta& meta);
    void SendBatch(std::size_t n);
    void SendStatus(std::size_t n);

    SPublishOptions m_Opt;
    std::size_t m_nPointsPerScan;
    std::vector<SBoard> m_vBoards;
    CBoardClockRows m_Clock;
    std::unique_ptr<CMqttLink> m_pLink;
    Clock::time_point m_tLastStatus{};
    bool m_bFinished = false;
    bool m_bUndelivered = false;   // at Close: scans that never reached the broker
};

}  // namespace cli
