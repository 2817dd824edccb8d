// Where a scan run's rows go. The run hands every sink the same course of
// each board: its settings once its first scan started, its rows, its lost
// and resumed links, and its end; a sink that fails says so through
// Service and the run stops every board. Text files, HDF5 files, a
// publisher: each is one sink.
#pragma once

#include "Formats.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// What the numbers of a board's rows were taken with.
struct SBoardMeta {
    std::string strBoard;   // the tool's label: host, with ":port" unless 23
    std::string strHost;
    uint16_t usPort = 0;
    std::string strFirmware;   // "01-29-2008"; empty when the board names none
    uint8_t bRangeCode = 1;
    std::string strRange;      // "+-5 V"
    double fRateAsked = 0.0, fRateAchieved = 0.0, fScanRate = 0.0;
    int nAvg = 1;
    std::string strScanKind;   // "single", "multi", "multi, calibrated", "extended", "extended, calibration"
    std::vector<std::string> vColumns;   // the volts columns
    std::string strChannels;   // "2", "ad0 ad1 ad6 ad7", "ad0:0-2,ad7", ...
    bool bMuxInverted = false;
    std::string strMode;       // delivery mode
    std::string strTrigger;    // "none", "3:rising"
    WallTime tStart{};
};

// Link quality of one board, kept by the run from what the driver reports.
struct SLinkCounters {
    uint64_t ullPoints = 0, ullScans = 0;
    // Times the driver's sticky flag rose: once per scan start at most.
    uint64_t ullChkSumErrors = 0, ullOverflows = 0, ullAdFaults = 0;
    uint64_t ullReconnects = 0;
    double fSecondsLost = 0.0, fLongestGap = 0.0;
    uint64_t ullRowsWritten = 0;   // by the file sink; the rest were received but not written
};

class IRowSink {
public:
    virtual ~IRowSink() = default;
    // The board's first scan started (a resumption is LinkResumed).
    virtual void BoardBegun(std::size_t nBoard, const SBoardMeta& meta) = 0;
    virtual void Row(std::size_t nBoard, const SRow& row) = 0;
    virtual void LinkResumed(std::size_t nBoard, WallTime tLost, WallTime tResumed) = 0;
    // The board is done, whether it began or not.
    virtual void BoardEnded(std::size_t nBoard, const SLinkCounters& counters) = 0;
    // Often, from the run's loop: writes what is due, rotates files. False
    // once the sink failed (Error says which file and why).
    virtual bool Service(std::chrono::steady_clock::time_point now, const std::vector<SLinkCounters>& vCounters) = 0;
    // Writes the rest and closes; false when that failed.
    virtual bool Close(const std::vector<SLinkCounters>& vCounters) = 0;
    virtual std::string Error() const = 0;
    // A reader that went away (| head): the boards stop, without a message.
    virtual bool Quiet() const { return false; }
    // Rows of the board that reached their file (stay at 0 for sinks that keep no file).
    virtual uint64_t RowsWritten(std::size_t nBoard) const = 0;
    virtual std::vector<std::string> Files(std::size_t nBoard) const = 0;
};

}  // namespace cli
