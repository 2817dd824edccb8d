#include "model/GraphScale.h"

#include "model/NumberFormat.h"
#include "model/SettingsFile.h"

#include <algorithm>
#include <cmath>

namespace demo {
namespace {

constexpr double MIN_VOLT_RANGE = FULL_RANGE_VOLTS / MAX_ZOOM_FACTOR;
// A halving that lands below this (it cannot from the zoom steps) snaps to
// the narrowest band.
constexpr double VOLT_RANGE_FLOOR = 0.0003;

int NearestInt(double x) { return static_cast<int>(RoundToWhole(x)); }

bool IsMultiChannel(uint8_t scanType) { return scanType == SCAN_MULTI || scanType == SCAN_MULTI_CAL; }

void HorizDivMainCalc(GraphScale &scale, const PenRates &rates)
{
    scale.PixPerSec = std::max(scale.PlotWidth - 1, 0) / scale.SecPerScreen;
    scale.PixPerHDiv = scale.PixPerSec * scale.SecPerDivision;
    // A rate of 0 (not known yet) leaves the step; one that is not a positive
    // number would send the pen backwards or nowhere, so it leaves it too.
    const auto isRate = [](double rate) { return std::isfinite(rate) && rate > 0.0; };
    if (!isRate(rates.Rate))
        return;
    if (rates.ScanType == SCAN_SINGLE)
        scale.XStep = scale.PixPerSec / rates.Rate;
    else if (isRate(rates.ScanRate))
        scale.XStep = scale.PixPerSec / rates.ScanRate;
}

// The division state that drawing a fresh screen leaves.
void RestartDivisions(GraphScale &scale)
{
    scale.DivCount = 1;
    scale.NextDivX = NearestInt(scale.PixPerHDiv + 0.5) + scale.PlotLeft;
}

// Sub-channels 0..15 of a range, clipped; empty when the start is negative.
struct SubRange {
    int32_t first = 0;
    int32_t last = -1;
};

SubRange ClippedRange(int32_t start, int32_t end)
{
    if (start < 0)
        return {};
    return {start, std::min<int32_t>(end, NUM_SUB_CHANS - 1)};
}

// Values a range puts into each extended scan.
int64_t RangeCount(int32_t start, int32_t end)
{
    if (start < 0 || end < start)
        return 0;
    return static_cast<int64_t>(end) - start + 1;
}

// The show flag of a trace, const or not with the record; none for a
// channel without trace.
template <class Settings> auto ShowFlag(Settings &settings, uint8_t channel, uint8_t subChannel)
    -> decltype(&settings.AD6ChanShow)
{
    if (subChannel >= NUM_SUB_CHANS)
        return nullptr;
    switch (channel) {
    case 0:
        return &settings.AD0ChanShow[subChannel];
    case 1:
        return &settings.AD1ChanShow[subChannel];
    case 6:
        return subChannel == 0 ? &settings.AD6ChanShow : nullptr;
    case 7:
        return subChannel == 0 ? &settings.AD7ChanShow : nullptr;
    default:
        return nullptr;
    }
}

void ShowTrace(BoardSettings &settings, uint8_t channel, uint8_t subChannel)
{
    if (uint8_t *pFlag = ShowFlag(settings, channel, subChannel))
        *pFlag = 1;
}

bool AnyMainFlag(const BoardSettings &s)
{
    return s.AD0ChanShow[0] != 0 || s.AD1ChanShow[0] != 0 || s.AD6ChanShow != 0 || s.AD7ChanShow != 0;
}

bool AnyFlag(const BoardSettings &s)
{
    const auto set = [](uint8_t flag) { return flag != 0; };
    return std::any_of(s.AD0ChanShow.begin(), s.AD0ChanShow.end(), set) ||
           std::any_of(s.AD1ChanShow.begin(), s.AD1ChanShow.end(), set) || s.AD6ChanShow != 0 || s.AD7ChanShow != 0;
}

void ClearOutside(std::array<uint8_t, NUM_SUB_CHANS> &flags, int32_t start, int32_t end)
{
    const SubRange range = ClippedRange(start, end);
    for (int32_t n = 0; n < NUM_SUB_CHANS; ++n) {
        if (n < range.first || n > range.last)
            flags[static_cast<size_t>(n)] = 0;
    }
}

} // namespace

double VoltsPerDivisionOf(int32_t zoomFactor)
{
    switch (zoomFactor) {
    case 1:
        return 1.0;
    case 2:
        return 0.5;
    case 4:
        return 0.2;
    case 8:
        return 0.1;
    case 16:
        return 0.05;
    case 32:
        return 0.02;
    case 64:
        return 0.01;
    case 128:
        return 0.005;
    case 256:
        return 0.002;
    case 1024:
        return 0.0005;
    case 2048:
        return 0.0002;
    case 4096:
        return 0.0001;
    case 8192:
    case 16384:
        return 0.00005;
    case 32768:
        return 0.00002;
    default:
        return 0.001;
    }
}

double SecPerScreenOf(int16_t graphTimeBase) { return graphTimeBase >= 1 ? graphTimeBase : 1.0; }

void ResetScales(GraphScale &scale, const GraphPanels &panels, int16_t graphTimeBase, const PenRates &rates)
{
    // Fresh scales, but the pen step stays until a known rate replaces it.
    const double xStep = scale.XStep;
    scale = GraphScale();
    scale.XStep = xStep;
    scale.PlotLeft = panels.LeftPanelWidth + 2;
    scale.PlotWidth = panels.ClientWidth - scale.PlotLeft;
    scale.PlotHeight = panels.ClientHeight - (panels.BottomPanelHeight + 1);
    scale.SecPerScreen = SecPerScreenOf(graphTimeBase);
    scale.SecPerDivision = 0.1;
    scale.PenX = scale.PlotLeft;
    scale.PixPerVolt = (scale.PlotHeight - 1) / 10.0;
    scale.PixPerVDiv = scale.PixPerVolt;
    RecalcHorizDiv(scale, rates);
}

void RestoreZoom(GraphScale &scale, uint8_t &zoomIndex)
{
    const int steps = zoomIndex;
    for (int i = 0; i < steps; ++i)
        ZoomIn(scale, zoomIndex);
}

void InitGraphScale(GraphScale &scale, const GraphPanels &panels, int16_t graphTimeBase, uint8_t &zoomIndex,
                    const PenRates &rates)
{
    ResetScales(scale, panels, graphTimeBase, rates);
    RestoreZoom(scale, zoomIndex);
    SetTimeBase(scale, graphTimeBase, rates);
    ResetMinMax(scale);
}

void RecalcVertical(GraphScale &scale)
{
    scale.TopVolts = std::min(scale.CenterVolts + scale.VoltRange / 2, TOP_LIMIT_VOLTS);
    if (scale.TopVolts - scale.VoltRange < -TOP_LIMIT_VOLTS)
        scale.TopVolts = scale.VoltRange - TOP_LIMIT_VOLTS;
    scale.CenterVolts = scale.TopVolts - scale.VoltRange / 2;
    scale.PixPerVolt = scale.PlotHeight / scale.VoltRange;
    scale.VoltsPerDivision = VoltsPerDivisionOf(scale.ZoomFactor);
    scale.PixPerVDiv = scale.VoltsPerDivision * scale.PixPerVolt;
}

void ZoomIn(GraphScale &scale, uint8_t &zoomIndex)
{
    if (zoomIndex > MAX_ZOOM_INDEX)
        zoomIndex = MAX_ZOOM_INDEX;
    if (scale.ZoomFactor <= 0)
        scale.ZoomFactor = 1;
    if (scale.ZoomFactor >= MAX_ZOOM_FACTOR) {
        scale.ZoomFactor = MAX_ZOOM_FACTOR;
        return;
    }
    scale.VoltRange /= 2;
    if (scale.VoltRange < VOLT_RANGE_FLOOR)
        scale.VoltRange = MIN_VOLT_RANGE;
    scale.ZoomFactor = NearestInt(FULL_RANGE_VOLTS / scale.VoltRange);
    RecalcVertical(scale);
    scale.PercFullScale /= 2;
}

void ZoomOut(GraphScale &scale, uint8_t &zoomIndex)
{
    if (zoomIndex > 0)
        --zoomIndex;
    if (scale.ZoomFactor < 2)
        return;
    scale.VoltRange = std::min(scale.VoltRange * 2, FULL_RANGE_VOLTS);
    scale.ZoomFactor = NearestInt(FULL_RANGE_VOLTS / scale.VoltRange);
    RecalcVertical(scale);
    scale.PercFullScale *= 2;
}

void RecalcHorizDiv(GraphScale &scale, const PenRates &rates)
{
    if (scale.SecPerScreen <= 2)
        scale.SecPerDivision = 0.1;
    else
        scale.SecPerDivision = std::trunc(scale.SecPerScreen / 10 + 0.9);
    HorizDivMainCalc(scale, rates);
    RestartDivisions(scale);
}

void SetTimeBase(GraphScale &scale, int16_t graphTimeBase, const PenRates &rates)
{
    scale.SecPerScreen = SecPerScreenOf(graphTimeBase);
    RecalcHorizDiv(scale, rates);
}

int ConvVolt2Pix(const GraphScale &scale, double volts)
{
    double y = RoundToWhole((scale.TopVolts - volts) * scale.PixPerVolt);
    if (std::isnan(y) || y >= scale.PlotHeight)
        y = scale.PlotHeight - 1; // not a number: the bottom edge
    if (y < 0)
        y = 0;
    return std::max(static_cast<int>(y), 2);
}

double ReadoutVolts(const GraphScale &scale, int y) { return scale.TopVolts - y / scale.PixPerVolt; }

void TrackMinMax(GraphScale &scale, double value)
{
    if (value > scale.MaxVolts)
        scale.MaxVolts = value;
    if (value < scale.MinVolts)
        scale.MinVolts = value;
}

void ResetMinMax(GraphScale &scale)
{
    scale.MinVolts = 5.0;
    scale.MaxVolts = -5.0;
}

void Center(GraphScale &scale)
{
    scale.CenterVolts = (scale.MinVolts + scale.MaxVolts) / 2;
    RecalcVertical(scale);
    ResetMinMax(scale);
}

bool StepPen(GraphScale &scale)
{
    const double right = scale.PlotLeft + scale.PlotWidth;
    scale.NextX = std::min(scale.PenX + scale.XStep, right);
    return scale.NextX >= right;
}

void FinishStep(GraphScale &scale)
{
    if (scale.NextX < scale.PlotLeft + scale.PlotWidth) {
        scale.PenX = scale.NextX;
        return;
    }
    if (scale.AutoCenterOn)
        Center(scale);
    scale.DivCount = 1;
    scale.NextDivX = NearestInt(scale.PixPerHDiv + scale.PlotLeft);
    scale.PenX = scale.PlotLeft;
}

EraseSpan EraseIt(GraphScale &scale)
{
    EraseSpan span;
    // From the column after the pen's: nearest(PenX + 1) would skip a column
    // (or erase the pen's own) where PenX ends in .5, since halves round to
    // the even neighbour; a division line in a skipped column would stop
    // the redrawing of the divisions for the rest of the sweep.
    span.FirstX = NearestInt(scale.PenX) + 1;
    span.LastX = NearestInt(scale.NextX);
    for (int x = span.FirstX; x <= span.LastX; ++x) {
        if (x == scale.NextDivX) {
            span.DivisionXs.push_back(x);
            ++scale.DivCount;
            scale.NextDivX = NearestInt(scale.DivCount * scale.PixPerHDiv + scale.PlotLeft);
        }
    }
    return span;
}

std::vector<int> DivisionXs(const GraphScale &scale)
{
    std::vector<int> xs;
    if (!(scale.PixPerHDiv > 0) || !std::isfinite(scale.PixPerHDiv)) {
        xs.push_back(scale.PlotLeft);
        return xs;
    }
    const double last = RoundToWhole(scale.PlotWidth / scale.PixPerHDiv + 0.5);
    for (int divCount = 0; divCount <= last; ++divCount)
        xs.push_back(NearestInt(scale.PixPerHDiv * divCount + 0.5) + scale.PlotLeft);
    return xs;
}

std::vector<int> DotYs(const GraphScale &scale)
{
    // Under half a pixel per division the dots would not advance: one a row.
    const int step = std::max(NearestInt(scale.PixPerVDiv), 1);
    std::vector<int> ys;
    for (int d = 1; d <= scale.PlotHeight; d += step)
        ys.push_back(scale.PlotHeight - d);
    return ys;
}

std::vector<int> LeftTickYs(const GraphScale &scale)
{
    std::vector<int> ys;
    if (!(scale.PixPerVDiv > 0) || !std::isfinite(scale.PixPerVDiv))
        return {scale.PlotHeight};
    const double step = std::max(scale.PixPerVDiv, 1.0);
    for (int i = 0; i * step <= scale.PlotHeight; ++i)
        ys.push_back(NearestInt(scale.PlotHeight - i * step));
    return ys;
}

GraphLabels GraphLabelTexts(const GraphScale &scale)
{
    GraphLabels labels;
    labels.UpperVolts = FormatNumber("#.00000", scale.TopVolts);
    labels.LowerVolts = FormatNumber("#.00000", scale.TopVolts - scale.VoltRange);
    labels.Zoom = std::to_string(scale.ZoomFactor) + "x";
    labels.PercFullScale = FormatNumber("#0.0000", scale.PercFullScale);
    labels.VoltsPerDiv = FormatNumber("#.00000", scale.VoltsPerDivision);
    labels.CenterVolt = FormatNumber("#0.0000000", scale.CenterVolts);
    return labels;
}

int TraceSlot(uint8_t channel, uint8_t subChannel)
{
    if ((channel == 0 || channel == 1) && subChannel < NUM_SUB_CHANS)
        return channel * NUM_SUB_CHANS + subChannel;
    if (subChannel != 0)
        return -1;
    if (channel == 6)
        return 2 * NUM_SUB_CHANS;
    if (channel == 7)
        return 2 * NUM_SUB_CHANS + 1;
    return -1;
}

bool TraceShown(const BoardSettings &settings, uint8_t channel, uint8_t subChannel)
{
    const uint8_t *pFlag = ShowFlag(settings, channel, subChannel);
    return pFlag != nullptr && *pFlag != 0;
}

int32_t TraceColor(const BoardSettings &settings, uint8_t channel, uint8_t subChannel)
{
    if (subChannel < NUM_SUB_CHANS && channel == 0)
        return settings.AD0ChanClr[subChannel];
    if (subChannel < NUM_SUB_CHANS && channel == 1)
        return settings.AD1ChanClr[subChannel];
    if (channel == 6)
        return settings.AD6ChanClr;
    return settings.AD7ChanClr;
}

void SelectTraces(BoardSettings &settings, uint8_t scanType, uint8_t selChanOrNumOfChan, uint8_t selChan)
{
    if (scanType == SCAN_SINGLE) {
        settings.AD0ChanShow.fill(0);
        settings.AD1ChanShow.fill(0);
        settings.AD6ChanShow = 0;
        settings.AD7ChanShow = 0;
        ShowTrace(settings, selChan, 0);
    } else if (IsMultiChannel(scanType)) {
        std::fill(settings.AD0ChanShow.begin() + 1, settings.AD0ChanShow.end(), 0);
        std::fill(settings.AD1ChanShow.begin() + 1, settings.AD1ChanShow.end(), 0);
        const int m = selChanOrNumOfChan;
        if (m < 4 && scanType != SCAN_MULTI_CAL)
            settings.AD7ChanShow = 0;
        if (m == 1) {
            settings.AD1ChanShow[0] = 0;
            settings.AD6ChanShow = 0;
        }
        if (m == 2)
            settings.AD6ChanShow = 0;
        if (!AnyMainFlag(settings))
            ShowTrace(settings, selChan, 0);
    } else {
        ClearOutside(settings.AD0ChanShow, settings.ExAD0Start, settings.ExAD0End);
        ClearOutside(settings.AD1ChanShow, settings.ExAD1Start, settings.ExAD1End);
        if (settings.ExAD6 == 0)
            settings.AD6ChanShow = 0;
        if (settings.ExAD7 == 0)
            settings.AD7ChanShow = 0;
        if (!AnyFlag(settings)) {
            const uint8_t channel = selChan >> 4;
            const uint8_t subChannel = selChan & 0x0F;
            ShowTrace(settings, channel, channel == 6 || channel == 7 ? 0 : subChannel);
        }
    }
}

std::vector<GraphTrace> TracesToDraw(const BoardSettings &settings, uint8_t scanType, uint8_t selChanOrNumOfChan,
                                     uint8_t chan)
{
    std::vector<GraphTrace> traces;
    const auto add = [&](uint8_t channel, uint8_t subChannel, int64_t valueIndex) {
        if (TraceShown(settings, channel, subChannel))
            traces.push_back({channel, subChannel, valueIndex});
    };
    if (scanType == SCAN_SINGLE) {
        add(chan, 0, chan);
    } else if (IsMultiChannel(scanType)) {
        int w = selChanOrNumOfChan;
        if (scanType == SCAN_MULTI_CAL) {
            add(7, 0, 7);
            --w;
        }
        constexpr uint8_t ROWS[] = {0, 1, 6, 7};
        for (int p = 0; p < 4 && p < w; ++p)
            add(ROWS[p], 0, ROWS[p]);
    } else {
        // Every selected sub-channel takes a value, shown or not.
        const SubRange ad0 = ClippedRange(settings.ExAD0Start, settings.ExAD0End);
        for (int32_t n = ad0.first; n <= ad0.last; ++n)
            add(0, static_cast<uint8_t>(n), n - settings.ExAD0Start);
        const int64_t ad1Base = RangeCount(settings.ExAD0Start, settings.ExAD0End);
        const SubRange ad1 = ClippedRange(settings.ExAD1Start, settings.ExAD1End);
        for (int32_t n = ad1.first; n <= ad1.last; ++n)
            add(1, static_cast<uint8_t>(n), ad1Base + n - settings.ExAD1Start);
        int64_t k = ad1Base + RangeCount(settings.ExAD1Start, settings.ExAD1End);
        if (settings.ExAD6 != 0)
            add(6, 0, k++);
        if (settings.ExAD7 != 0)
            add(7, 0, k);
    }
    return traces;
}

int64_t ExtendedValuesPerScan(const BoardSettings &settings)
{
    return RangeCount(settings.ExAD0Start, settings.ExAD0End) + RangeCount(settings.ExAD1Start, settings.ExAD1End) +
           (settings.ExAD6 != 0 ? 1 : 0) + (settings.ExAD7 != 0 ? 1 : 0);
}

int64_t PlotScanCount(uint8_t scanType, uint32_t recvDataPoints, uint8_t selChanOrNumOfChan, uint32_t exScanCount)
{
    if (scanType == SCAN_SINGLE)
        return recvDataPoints;
    if (IsMultiChannel(scanType))
        return selChanOrNumOfChan == 0 ? recvDataPoints : recvDataPoints / selChanOrNumOfChan;
    return exScanCount;
}

} // namespace demo
