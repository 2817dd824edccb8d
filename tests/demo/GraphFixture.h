// The graph window of the real program: its scan records filled by a test or
// by a simulated board, deliveries handed to the graph as the data path
// hands them, and what the image holds afterwards.
#pragma once

#include "DemoFixture.h"

#include "app/DriverBinding.h"
#include "windows/FrmGraph.h"
#include "model/GraphScale.h"
#include "model/NumberFormat.h"
#include "model/SettingsFile.h"

#include <QImage>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace demotest {

// One segment of a trace as the pen drew it.
struct SSegment {
    size_t nTrace;
    int x0, y0, x1, y1;
    int nSweep;
};

// The pen's path over a run of scans, replayed with the scale arithmetic
// from the scale the window had before the first of them.
struct SReplay {
    std::vector<SSegment> vSegments;
    demo::GraphScale End;
    int nSweeps = 0; // sweeps completed
};

inline int Nearest(double x) { return static_cast<int>(demo::RoundToWhole(x)); }

inline SReplay Replay(demo::GraphScale g, const std::vector<std::vector<double>> &scans)
{
    SReplay r;
    std::vector<int> lastY;
    for (const std::vector<double> &scan : scans) {
        lastY.resize(std::max(lastY.size(), scan.size()), demo::NO_POINT_Y);
        const bool bEnd = demo::StepPen(g);
        demo::EraseIt(g);
        for (size_t t = 0; t < scan.size(); ++t) {
            demo::TrackMinMax(g, scan[t]);
            const int y = demo::ConvVolt2Pix(g, scan[t]);
            if (lastY[t] == demo::NO_POINT_Y)
                lastY[t] = y;
            r.vSegments.push_back({t, Nearest(g.PenX), lastY[t], Nearest(g.NextX), y, r.nSweeps});
            lastY[t] = y;
        }
        demo::FinishStep(g);
        if (bEnd)
            ++r.nSweeps;
    }
    r.End = g;
    return r;
}

inline bool IsColor(const QImage &image, int x, int y, int32_t lColor)
{
    return x >= 0 && y >= 0 && x < image.width() && y < image.height() &&
           (image.pixel(x, y) & 0xFFFFFF) == (demo::GraphColor(lColor).rgb() & 0xFFFFFF);
}

// Rows of column x, above the bottom axis, in a colour.
inline std::vector<int> RowsOf(const QImage &image, int x, int32_t lColor, int nPlotHeight)
{
    std::vector<int> rows;
    for (int y = 0; y < nPlotHeight; ++y)
        if (IsColor(image, x, y, lColor))
            rows.push_back(y);
    return rows;
}

inline int CountOf(const QImage &image, int32_t lColor, const QRect &area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += IsColor(image, x, y, lColor) ? 1 : 0;
    return n;
}

class CGraphFixture : public CDemoFixture {
protected:
    demo::CFrmGraph &Graph() { return *demo::App().pFrmGraph; }

    QRect PlotArea()
    {
        const demo::GraphScale &g = Graph().Scale();
        return QRect(g.PlotLeft, 0, g.PlotWidth, g.PlotHeight);
    }

    // The main window's "Sho&w Graph".
    void ShowGraph() { emit Main().ShowGraphic->clicked(); }

    // Slot 0's scan record as the driver leaves it after a delivery.
    void SetScan(uint8_t bType, uint8_t bChanOrCount, double fRate, double fScanRate)
    {
        SSCAN_OBJ &o = demo::App().ScanObjTable[0];
        o.bScanType = bType;
        o.bSelChanOrNumOfChan = bChanOrCount;
        o.fRate = fRate;
        o.fScanRate = fScanRate;
        o.bScanStopped = 0;
    }

    // The traces the graph draws for slot 0's scan, in its order.
    std::vector<demo::GraphTrace> Traces(uint8_t chan)
    {
        const SSCAN_OBJ &o = demo::App().ScanObjTable[0];
        return demo::TracesToDraw(demo::App().Board(0), o.bScanType, o.bSelChanOrNumOfChan, chan);
    }

    // Connects slot 0 to the board at 127.0.0.1 and leaves the reading of
    // scan data to the test alone.
    void ConnectBoard()
    {
        ConnectShown("127.0.0.1");
        ASSERT_TRUE(WaitFor([&] { return Main().Connect->text() == "&Disconnect"; }));
        Main().Timer1->stop();
    }

    // Reads what the driver holds for slot 0 as the polled data path does
    // and hands every delivery to the graph; keeps the values of each scan
    // in the order the graph draws its traces.
    void Pump(const std::vector<demo::GraphTrace> &traces)
    {
        SSCAN_OBJ &o = demo::App().ScanObjTable[0];
        const SSCAN_VOLTS_BUFF &v = demo::App().VoltsBuffTable[0];
        uint32_t count = 0;
        if (!demo::Drv().Pub_ReadScanData(&o, &count))
            return;
        while (count != 0) {
            if (!demo::Drv().Pub_ReadScanData(&o, &count))
                break;
            const int64_t n = std::min<int64_t>(
                demo::PlotScanCount(o.bScanType, o.ulRecvDataPoints, o.bSelChanOrNumOfChan, 0), MAX_DATA_POINTS);
            for (int64_t i = 0; i < n; ++i) {
                std::vector<double> scan;
                for (const demo::GraphTrace &trace : traces)
                    scan.push_back(v.fVolts[trace.ValueIndex][i]);
                m_scans.push_back(scan);
            }
            Graph().Plot(0);
            count -= std::min(count, o.ulRecvDataPoints);
        }
    }

    // Every segment of the sweep in progress lies where the scale puts it:
    // its end on the row of its value, the columns between its ends in its
    // colour and between its two rows only. Returns the segments checked.
    int CheckSweep(const SReplay &replay, const std::vector<int32_t> &colors)
    {
        const QImage &image = Graph().Image();
        const int nPlotHeight = Graph().Scale().PlotHeight;
        int nChecked = 0;
        for (const SSegment &seg : replay.vSegments) {
            if (seg.nSweep != replay.nSweeps)
                continue;
            const int32_t lColor = colors[seg.nTrace];
            if (seg.x1 < image.width()) {
                EXPECT_TRUE(IsColor(image, seg.x1, seg.y1, lColor))
                    << "trace " << seg.nTrace << " at " << seg.x1 << "," << seg.y1;
            }
            for (int x = seg.x0 + 1; x < seg.x1 && x < image.width(); ++x) {
                const std::vector<int> rows = RowsOf(image, x, lColor, nPlotHeight);
                EXPECT_FALSE(rows.empty()) << "trace " << seg.nTrace << " column " << x;
                for (int y : rows)
                    EXPECT_TRUE(y >= std::min(seg.y0, seg.y1) && y <= std::max(seg.y0, seg.y1))
                        << "trace " << seg.nTrace << " column " << x << " row " << y << " outside " << seg.y0
                        << ".." << seg.y1;
            }
            ++nChecked;
        }
        return nChecked;
    }

    std::vector<std::vector<double>> m_scans;
};

} // namespace demotest
