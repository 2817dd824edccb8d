// The program's per-board settings and display state: one record per board
// slot, indexed like the scan records the driver writes into. The settings
// file carries some fields; the rest live only while the program runs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace demo {

constexpr int NUM_SLOTS = 8;      // board slots 0..7 the program drives
constexpr int NUM_SUB_CHANS = 16; // sub-channels of one external multiplexer

// Colours are red + 256 * green + 65536 * blue.
constexpr int32_t COLOR_RED = 255;
constexpr int32_t COLOR_GREEN = 65280;
constexpr int32_t COLOR_BLUE = 16711680;
constexpr int32_t COLOR_YELLOW = 65535;

// Scan type codes as the driver and the board know them.
constexpr uint8_t SCAN_SINGLE = 0x87;
constexpr uint8_t SCAN_MULTI = 0x88;
constexpr uint8_t SCAN_MULTI_CAL = 0x89;
constexpr uint8_t SCAN_EXTENDED = 0xA2;
constexpr uint8_t SCAN_EXTENDED_CAL = 0xA3;
constexpr uint8_t SCAN_TYPE_UNSET = 0xA0; // start value: none of the above

struct BoardSettings {
    // Carried by the settings file.
    std::string IPAddress;
    std::string SubnetMask = "255.255.255.0";
    std::string GatewayIP;
    std::string DHCPTimeout = "0";
    uint8_t ScanAvg = 4;
    uint8_t DigitalOut = 0;
    uint8_t ScanType = SCAN_TYPE_UNSET;
    uint8_t NumberChan = 2;
    uint8_t ACDCMode = 0;
    uint8_t DispChan = 0;
    uint8_t ZoomIndex = 0;
    double ScanRate = 100.0;
    int16_t GraphTimeBase = 1;
    int32_t ExAD0Start = -1;
    int32_t ExAD0End = 0;
    int32_t ExAD1Start = -1;
    int32_t ExAD1End = 0;
    uint8_t ExAD6 = 0;
    uint8_t ExAD7 = 0;
    uint8_t ExCalScan = 0;
    uint8_t ExMuxInvert = 0;
    uint8_t TrigInput = 0;
    uint8_t TrigEdge = 0; // 255 rising ("Up"), 0 falling ("Down")
    uint8_t TrigScan = 0;
    std::array<double, NUM_SUB_CHANS> AD0ThermK{}, AD0ThermG{}, AD1ThermK{}, AD1ThermG{};
    std::array<std::string, NUM_SUB_CHANS> AD0ThermType, AD1ThermType;
    uint8_t Faren = 0;
    std::array<int32_t, NUM_SUB_CHANS> AD0ChanClr{}, AD1ChanClr{};
    std::array<uint8_t, NUM_SUB_CHANS> AD0ChanShow{}, AD1ChanShow{};
    int32_t AD6ChanClr = COLOR_BLUE;
    uint8_t AD6ChanShow = 0;
    int32_t AD7ChanClr = COLOR_BLUE;
    uint8_t AD7ChanShow = 0;

    // Kept only while the program runs.
    std::string EventLogText; // log lines, each ended by a line feed
    bool Connected = false;
    bool ErrOverflow = false;  // sticky copies of the scan object's error flags
    bool ErrChecksum = false;
    bool ErrDataMissing = false;
    uint8_t SelChan = 0;
    bool ExpandedErrLog = false;
    bool LogActive = false; // the slot's scan log file is open and receives data
    bool DoLogFile = false; // the slot's "Log File" choice
    uint8_t TrigArmed = 0;  // 1 from a triggered start until its first data
    uint8_t ExDigIn = 0;    // digital inputs of the newest extended scan

    // Extended-scan working data, filled by the scan data path.
    int32_t ExAD0Count = 0;
    int32_t ExValuesPerScan = 0;
    std::vector<double> ExScanValues;
    std::vector<uint8_t> ExScanDigIn;
    uint32_t ExScanCount = 0;
    uint32_t ExScansTotal = 0;
    std::array<double, NUM_SUB_CHANS> AD0SubMin{}, AD0SubMax{}, AD1SubMin{}, AD1SubMax{};

    BoardSettings()
    {
        AD0ThermK.fill(1.0);
        AD0ThermG.fill(1.0);
        AD1ThermK.fill(1.0);
        AD1ThermG.fill(1.0);
        AD0ThermType.fill("J");
        AD1ThermType.fill("J");
        AD0ChanClr.fill(COLOR_BLUE);
        AD1ChanClr.fill(COLOR_BLUE);
    }
};

// Start values of every field: what stands before the settings file is read.
inline void SetBoardDefaults(BoardSettings &settings) { settings = BoardSettings(); }

} // namespace demo
