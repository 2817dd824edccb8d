// What `ravix scan` hands the broker, board by board: the settings when a
// scan starts or resumes, the rows in batches (every 100 ms or a set number
// of scans), the link-quality counters every 2 s. Called from the scan loop
// only; all waiting for the broker happens on the link's own thread.
#pragma once

#include "BatchPayload.h"
#include "Formats.h"
#include "MqttLink.h"
#include "PublishJson.h"
#include "PublishOptions.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace cli {

class CPublisher {
public:
    using Clock = std::chrono::steady_clock;

    // vBoards: the boards' labels, in the order the calls below number them.
    CPublisher(const SPublishOptions& opt, const std::vector<std::string>& vBoards, std::size_t nColumns,
               std::size_t nPointsPerScan);
    // Reads the password and connects; false with the reason (never the password).
    bool Start(std::string& strError);

    // The board's scan started, or started again after its link was lost
    // (the publisher fills in the start and resumption times).
    void Started(std::size_t n, SPublishMeta meta);
    void Row(std::size_t n, const SRow& row);
    // The link to the board was lost: what came before goes out now.
    void Lost(std::size_t n);
    void Ended(std::size_t n);
    // Sends batches that are due and the counters every 2 s.
    void Tick(Clock::time_point now);
    // The last batches and counters; waits for the broker at most 5 s.
    void Finish();

    // For the status line ("" when all is well) and the summary.
    std::string StatusNote(std::size_t n) const;
    std::string SummaryNote(std::size_t n) const;

private:
    struct SBoard {
        std::string strLabel;
        CBatch batch;
        SPublishCounters counts;
        std::string strState = "starting";
        std::string strStarted;
        bool bLost = false;
        Clock::time_point tLost{};
        explicit SBoard(std::size_t nColumns) : batch(nColumns) {}
    };
    void SendBatch(std::size_t n);
    void SendStatus(std::size_t n);

    SPublishOptions m_Opt;
    std::size_t m_nPointsPerScan;
    std::vector<SBoard> m_vBoards;
    std::unique_ptr<CMqttLink> m_pLink;
    Clock::time_point m_tLastStatus{};
    bool m_bFinished = false;
};

// "plant/hall2/192.168.1.10" for the board "192.168.1.10" under "plant/hall2".
std::string BoardTopicBase(const std::string& strPrefix, const std::string& strBoard);

}  // namespace cli
