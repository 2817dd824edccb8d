// Where a scan run's rows go. The run hands every sink the same course of
// each board: its settings once its first scan started, its rows, its lost
// and resumed links, and its end; a sink that fails says so through
// Service and the run stops every board. Text files, HDF5 files, the
// broker: each is one sink, called from the scan loop only, and none may
// make it wait.
#pragma once

#include "ScanLayout.h"
#include "sinks/Row.h"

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
    double fVoltsPerCount = 0.0;   // the range's step of the driver's conversion
    double fRateAsked = 0.0, fRateAchieved = 0.0, fScanRate = 0.0;
    int nAvg = 1;
    EScanKind eKind = EScanKind::Single;
    bool bCal = false;         // a calibrated multi-channel scan, an extended calibration scan
    std::string strScanKind;   // eKind and bCal in words: "single", "multi, calibrated", "extended, calibration", ...
    std::vector<std::string> vColumns;   // the volts columns
    std::string strChannels;   // "2", "ad0 ad1 ad6 ad7", "ad0:0-2,ad7", ...
    bool bMuxInverted = false;
    std::string strMode;       // delivery mode
    std::string strTrigger = "none";   // or "3:rising"
    WallTime tStart{};         // the board's first start in this run
    std::string strRunId;      // the run's identifier, the same in each of its files
};

// A file that kept its rows but not the board's counters of the run's end.
struct SFileNote {
    std::string strFile;
    std::string strWhy;
};

// Link quality of one board, kept by the run from what the driver reports.
struct SLinkCounters {
    uint64_t ullPoints = 0, ullScans = 0;
    // Times the driver's sticky flag rose: once per scan start at most.
    uint64_t ullChkSumErrors = 0, ullOverflows = 0, ullAdFaults = 0;
    uint64_t ullReconnects = 0;
    double fSecondsLost = 0.0, fLongestGap = 0.0;
    // The fewest of the board's rows that any file sink wrote; the rest
    // were received but not written (to that file at least).
    uint64_t ullRowsWritten = 0;
};

class IRowSink {
public:
    virtual ~IRowSink() = default;
    // Before any board is connected; false with the reason ends the run.
    virtual bool Start(std::string& /*strError*/) { return true; }
    // Whether the settings handed over at a start carry the firmware date,
    // which costs the board a self-test read: at the first start, or at a
    // resumption too.
    virtual bool WantsFirmware(bool bResumption) const { return !bResumption; }
    // The board's first scan started (a resumption is LinkResumed).
    virtual void BoardBegun(std::size_t nBoard, const SBoardMeta& meta) = 0;
    virtual void Row(std::size_t nBoard, const SRow& row) = 0;
    // The board was asked to stop: the rows still to come (the points it
    // held) end the run, and start no file of their own.
    virtual void BoardStopping(std::size_t /*nBoard*/) {}
    // The link to the board was lost, before LinkResumed or BoardEnded.
    virtual void LinkLost(std::size_t /*nBoard*/) {}
    virtual void LinkResumed(std::size_t nBoard, WallTime tLost, WallTime tResumed) = 0;
    // After LinkResumed: the settings as the board gives them now (tStart
    // stays that of the first start).
    virtual void BoardResumed(std::size_t /*nBoard*/, const SBoardMeta& /*meta*/) {}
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
    virtual uint64_t RowsWritten(std::size_t /*nBoard*/) const { return 0; }
    virtual std::vector<std::string> Files(std::size_t /*nBoard*/) const { return {}; }
    // The board's files that lack its counters, and why.
    virtual std::vector<SFileNote> FilesWithoutCounters(std::size_t /*nBoard*/) const { return {}; }
    // Added to the board's status line (", broker away") and to its line of
    // the end summary; "" when the sink has nothing to add.
    virtual std::string StatusNote(std::size_t /*nBoard*/) const { return ""; }
    // Whether a writer of its own keeps up with the rows handed over.
    virtual bool KeepingUp() const { return true; }
    // A publishing sink: the board's batches handed to the broker and
    // dropped; false for the others.
    virtual bool BatchCounts(std::size_t /*nBoard*/, uint64_t& /*ullSent*/, uint64_t& /*ullDropped*/) const
    {
        return false;
    }
    virtual std::string SummaryNote(std::size_t /*nBoard*/) const { return ""; }
    // The board's fields in the JSON summary that are the sink's own, each
    // with its leading ", "; "" for none.
    virtual std::string SummaryFields(std::size_t /*nBoard*/) const { return ""; }
    // After Close: a line to end the run's output with (what did not arrive); "" for none.
    virtual std::string EndNote() const { return ""; }
};

}  // namespace cli
