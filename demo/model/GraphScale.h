// The arithmetic of the sweeping graph: plot geometry, vertical zoom around a
// centre voltage kept within -5 V..+5 V, the time base, the pen's steps, the
// automatic centring at the end of a sweep, and which traces a scan draws.
// The window owns one GraphScale and draws what these functions compute.
// Pixel positions are rounded to the nearest whole number, halves to the
// even neighbour (RoundToWhole).
#pragma once

#include "model/BoardSettings.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace demo {

constexpr int GRAPH_TRACES = 34;            // AD0 sub 0..15, AD1 sub 0..15, channel 6, channel 7
constexpr int NO_POINT_Y = -10;             // LastY of a trace with no point drawn yet
constexpr int32_t MAX_ZOOM_FACTOR = 32768;  // a band of 10/32768 V
constexpr uint8_t MAX_ZOOM_INDEX = 15;      // zoom steps a slot can store
constexpr double TOP_LIMIT_VOLTS = 5.0;     // the band never leaves -5 V..+5 V
constexpr double FULL_RANGE_VOLTS = 10.0;

struct GraphScale {
    int PlotLeft = 0;   // x of the plot's left edge
    int PlotWidth = 0;  // pixels right of PlotLeft
    int PlotHeight = 0; // y grows downwards; the bottom axis is at PlotHeight
    double TopVolts = TOP_LIMIT_VOLTS;
    double VoltRange = FULL_RANGE_VOLTS;
    double CenterVolts = 0.0;
    int32_t ZoomFactor = 1;
    double VoltsPerDivision = 1.0;
    double PercFullScale = 100.0;
    double PixPerVolt = 0.0;
    double PixPerVDiv = 0.0;
    double SecPerScreen = 1.0;
    double SecPerDivision = 0.1;
    double PixPerSec = 0.0;
    double PixPerHDiv = 0.0;
    double XStep = 0.0; // pixels per scan; 0 until a rate is known
    double PenX = 0.0;
    double NextX = 0.0;
    int DivCount = 0;
    int NextDivX = 0;
    bool AutoCenterOn = true;
    double MinVolts = 5.0;  // extremes drawn since the last reset
    double MaxVolts = -5.0;
    std::array<int, GRAPH_TRACES> LastY{};

    GraphScale() { LastY.fill(NO_POINT_Y); }
};

// The window's client area and its two panels, in pixels.
struct GraphPanels {
    int ClientWidth = 0;
    int ClientHeight = 0;
    int LeftPanelWidth = 0;
    int BottomPanelHeight = 0;
};

// What the pen step depends on: the scan object's bScanType, fRate and
// fScanRate.
struct PenRates {
    uint8_t ScanType = SCAN_TYPE_UNSET;
    double Rate = 0.0;
    double ScanRate = 0.0;
};

// The shown value of one vertical division at a zoom factor (16384 shares
// 8192's step; any factor not in the table, that is 512, shows 0.001).
double VoltsPerDivisionOf(int32_t zoomFactor);

// Seconds per screen of a slot's GraphTimeBase: 0, and a negative value from
// a settings file, count as 1.
double SecPerScreenOf(int16_t graphTimeBase);

// The whole set-up of init: geometry and fresh scales (ResetScales), the
// slot's zoom steps (RestoreZoom, which may lower a zoomIndex above 15),
// its time base, and reset extremes. The pen starts at the left edge; its
// step stays as it was while the rates are 0.
void InitGraphScale(GraphScale &scale, const GraphPanels &panels, int16_t graphTimeBase, uint8_t &zoomIndex,
                    const PenRates &rates);
void ResetScales(GraphScale &scale, const GraphPanels &panels, int16_t graphTimeBase, const PenRates &rates);
void RestoreZoom(GraphScale &scale, uint8_t &zoomIndex);

// Places the band around CenterVolts within -5 V..+5 V and derives the
// pixel scales and the division step from VoltRange and ZoomFactor.
void RecalcVertical(GraphScale &scale);
// One zoom step in: halves the band (at most 32768x). Also keeps the slot's
// zoom step at 15 or below; the zoom button raises it first.
void ZoomIn(GraphScale &scale, uint8_t &zoomIndex);
// One zoom step out: doubles the band (at least 1x); lowers a positive
// zoom step by 1 even when the band is already full.
void ZoomOut(GraphScale &scale, uint8_t &zoomIndex);

// Seconds per division from SecPerScreen (0.1 up to 2 s per screen, then
// whole seconds: 3..10 give 1, 11..20 give 2, ...), the pixel scales, the
// pen step (one point a step in single-channel scans, one scan a step in the
// others; a rate that is 0 or not a positive number leaves it), and the
// state of the division lines a fresh screen leaves.
void RecalcHorizDiv(GraphScale &scale, const PenRates &rates);
// A time base entered or restored: SecPerScreen from it, then RecalcHorizDiv.
void SetTimeBase(GraphScale &scale, int16_t graphTimeBase, const PenRates &rates);

// The row of a voltage: clamped into the plot, never above row 2; a value
// that is not a number lies on the bottom row.
int ConvVolt2Pix(const GraphScale &scale, double volts);
// The voltage of a row, for the readout under the mouse pointer.
double ReadoutVolts(const GraphScale &scale, int y);

void TrackMinMax(GraphScale &scale, double value);
void ResetMinMax(GraphScale &scale);
// Centres the band on the middle of the extremes drawn (0 when nothing was
// drawn) and resets them.
void Center(GraphScale &scale);

// The pen step of one scan: NextX = PenX + XStep, not beyond the right edge.
// True when the step reaches the right edge: the sweep ends with this scan
// (draw its traces, then the left axis with LeftTickYs, then FinishStep).
bool StepPen(GraphScale &scale);
// After a step's traces: the pen moves on, or at the end of a sweep goes
// back to the left edge, the division lines start again and, with
// AutoCenterOn, the band is centred (Center).
void FinishStep(GraphScale &scale);

// Columns to erase ahead of the pen for the current step, from the column
// after the pen's to that of NextX, so that the steps of a sweep erase every
// column once; and the division lines met there (to redraw, with DotYs);
// advances DivCount and NextDivX.
struct EraseSpan {
    int FirstX = 0;
    int LastX = -1; // empty when below FirstX
    std::vector<int> DivisionXs;
};
EraseSpan EraseIt(GraphScale &scale);

// x of every division line of a fresh screen.
std::vector<int> DivisionXs(const GraphScale &scale);
// Centre rows of the dots of one division line, one per vertical division;
// each dot spans the rows y - 1 to y + 1.
std::vector<int> DotYs(const GraphScale &scale);
// Centre rows of the ticks on the left axis drawn at the end of a sweep.
std::vector<int> LeftTickYs(const GraphScale &scale);

// The panel texts of UpdateGraphDisplay.
struct GraphLabels {
    std::string UpperVolts;    // LblUpperVolts
    std::string LowerVolts;    // LblLowerVolts
    std::string Zoom;          // LblZoom
    std::string PercFullScale; // LblScanPercFullScale
    std::string VoltsPerDiv;   // VoltsPerDiv
    std::string CenterVolt;    // lblCenterVolt
};
GraphLabels GraphLabelTexts(const GraphScale &scale);

// One trace of a scan to draw: for single- and multi-channel scans
// ValueIndex is the row of fVolts that holds the trace's points (the
// channel); for extended scans it is the value's position within one scan
// of ExScanValues, so scan i's value is at i x ExtendedValuesPerScan + it
// (check it against ExScanValues.size(): the layout comes from the
// settings, the values from the board).
struct GraphTrace {
    uint8_t Channel;    // 0, 1, 6 or 7
    uint8_t SubChannel; // 0..15 on channels 0 and 1, else 0
    int64_t ValueIndex;

    bool operator==(const GraphTrace &) const = default;
};

// Index into LastY of a trace; -1 for a channel that has no trace.
int TraceSlot(uint8_t channel, uint8_t subChannel);
bool TraceShown(const BoardSettings &settings, uint8_t channel, uint8_t subChannel);
int32_t TraceColor(const BoardSettings &settings, uint8_t channel, uint8_t subChannel);

// The show flags init derives from the scan kind (bScanType and
// bSelChanOrNumOfChan of the scan object) and the main window's selected
// channel bSelChan; an extended scan reads bSelChan as 16 x channel +
// sub-channel.
void SelectTraces(BoardSettings &settings, uint8_t scanType, uint8_t selChanOrNumOfChan, uint8_t selChan);

// The traces of one scan in drawing order, shown ones only. chan is the
// channel of a single-channel scan (bSelChan); multi-channel scans draw
// their positions (a calibration scan its channel 7 first), extended scans
// their selection.
std::vector<GraphTrace> TracesToDraw(const BoardSettings &settings, uint8_t scanType, uint8_t selChanOrNumOfChan,
                                     uint8_t chan);
// Values in one extended scan as the selection lays them out.
int64_t ExtendedValuesPerScan(const BoardSettings &settings);
// Scans a delivery holds for the graph: the new points of a single-channel
// scan, the whole scans of a multi-channel delivery, the extended scans held.
int64_t PlotScanCount(uint8_t scanType, uint32_t recvDataPoints, uint8_t selChanOrNumOfChan, uint32_t exScanCount);

} // namespace demo
