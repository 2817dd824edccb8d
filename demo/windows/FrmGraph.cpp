/*
 * Draws readings into an image held in memory and copies that image to the window when a short
 * timer fires. Init sets up the scale, labels and empty plot; Plot then takes a slot's delivery,
 * works out how many scans it brought and passes them to PlotPoints, which moves the pen and marks
 * the image dirty. Zoom, centring and time-base actions change the one shared scale, so they
 * affect the segments drawn from then on and leave the older ones standing. Operator actions other
 * than closing pass through a guard that keeps one from running inside another.
 */
#include "windows/FrmGraph.h"

#include "app/DemoApp.h"
#include "app/Dialogs.h"
#include "app/DriverEvents.h"
#include "windows/MainView.h"
#include "windows/FrmGraphChanSet.h"
#include "model/NumberFormat.h"
#include "model/SettingsFile.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace demo {

namespace {

constexpr int CLIENT_WIDTH = 780;
constexpr int CLIENT_HEIGHT = 560;
constexpr int LEFT_PANEL_WIDTH = 80;
// 25 pictures a second: deliveries of several boards every 10 ms never
// repaint the window more often than a screen can show.
constexpr int REPAINT_MS = 40;

const QColor AXIS_COLOR = Qt::white;
const QColor TICK_COLOR = Qt::yellow;
const QColor SWEEP_START_COLOR = Qt::black;

// Pen positions are fractional and add up over a sweep; they are rounded here only for drawing, so
// no rounding error collects in the scale.
int NearestInt(double x) { return static_cast<int>(RoundToWhole(x)); }

// Gives back the pointer it got, with its own type, so a control can be created, named and stored
// in one expression.
template <class T>
T *Named(T *pWidget, const char *szName)
{
    pWidget->setObjectName(szName);
    return pWidget;
}

// With a buddy set, the letter after & in the caption works as a shortcut to that widget.
QLabel *Caption(QWidget *pParent, const char *szText, QWidget *pBuddy = nullptr)
{
    auto *pLabel = new QLabel(szText, pParent);
    if (pBuddy)
        pLabel->setBuddy(pBuddy);
    return pLabel;
}

QLineEdit *Box(QWidget *pParent, const char *szName, int nWidth, bool bReadOnly)
{
    auto *pBox = Named(new QLineEdit(pParent), szName);
    pBox->setFixedWidth(nWidth);
    pBox->setReadOnly(bReadOnly);
    return pBox;
}

QString Text(const std::string &text) { return QString::fromStdString(text); }

// Sets both roles because a line edit draws with Text and a label with WindowText.
void SetTextColor(QWidget *pWidget, const QColor &color)
{
    QPalette palette = pWidget->palette();
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::WindowText, color);
    pWidget->setPalette(palette);
}

// A scan type that passes neither this test nor IsMulti is handled as an extended scan by Plot and
// PlotPoints.
bool IsSingle(uint8_t scanType) { return scanType == SCAN_SINGLE; }
bool IsMulti(uint8_t scanType) { return scanType == SCAN_MULTI || scanType == SCAN_MULTI_CAL; }

// The keys the time-base box keeps when released: Delete, Help, the digit
// keys of the main keyboard and its point key; anything else empties it.
bool TimeBaseKey(const QKeyEvent &event)
{
    // Digits of the numeric keypad carry this modifier, so releasing one empties the box although
    // its key code lies between Key_0 and Key_9.
    if (event.modifiers() & Qt::KeypadModifier)
        return false;
    const int key = event.key();
    return key == Qt::Key_Delete || key == Qt::Key_Help || (key >= Qt::Key_0 && key <= Qt::Key_9) ||
           key == Qt::Key_Period;
}

// Runs an operator action unless another one is running.
template <class Fn> auto Guarded(Fn fn)
{
    // The guard lives until fn returns, so the whole action counts as running. A click refused
    // meanwhile is dropped, not queued.
    return [fn] {
        HandlerGuard guard;
        if (guard.Entered())
            fn();
    };
}

} // namespace

// Red sits in the lowest byte: 65535 (0x00FFFF) gives red 255, green 255, blue 0, which is yellow.
QColor GraphColor(int32_t lColor) { return QColor(lColor & 0xFF, (lColor >> 8) & 0xFF, (lColor >> 16) & 0xFF); }

CFrmGraph::CFrmGraph(QWidget *pParent)
    : QWidget(pParent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint)
{
    setObjectName("frmGraph");
    setWindowTitle("Graph");
    // The order counts: BuildControls fixes the window size that the image takes, and Init writes
    // to the labels and draws into the image, so both must exist by then.
    BuildControls();
    ConnectSignals();
    m_lBackColor = BkgGrphColor();
    m_image = QImage(width(), height(), QImage::Format_RGB32);
    m_image.fill(GraphColor(m_lBackColor));
    Init();
}

void CFrmGraph::BuildControls()
{
    // Bottom panel: readouts above, controls below.
    m_pBottomPanel = Named(new QWidget(this), "PicBottom");
    // Without its own background the panel would let the image show through, as paintEvent draws
    // it under the whole window.
    m_pBottomPanel->setAutoFillBackground(true);
    auto *pGrid = new QGridLayout(m_pBottomPanel);
    pGrid->setContentsMargins(4, 4, 4, 4);
    LblZoom = Named(new QLabel("1x", m_pBottomPanel), "LblZoom");
    LblScanPercFullScale = Named(new QLabel("100.0000", m_pBottomPanel), "LblScanPercFullScale");
    LblGraphScanStatus = Named(new QLabel("Idle", m_pBottomPanel), "LblGraphScanStatus");
    SecPerDiv = Box(m_pBottomPanel, "SecPerDiv", 50, true);
    SecPerScrn = Box(m_pBottomPanel, "SecPerScrn", 50, false);
    LabelRate = Named(new QLabel(m_pBottomPanel), "LabelRate");
    LabelChecksum = Named(new QLabel(m_pBottomPanel), "LabelChecksum");
    int col = 0;
    // Each call takes two grid columns, caption and value. The seven calls leave col at 14, which
    // the button row below uses as its span.
    const auto readout = [&](const char *szCaption, QWidget *pValue) {
        pGrid->addWidget(Caption(m_pBottomPanel, szCaption, pValue), 0, col++, Qt::AlignRight);
        pGrid->addWidget(pValue, 0, col++);
    };
    readout("Zoom: ", LblZoom);
    readout("% full scale :", LblScanPercFullScale);
    readout("Status: ", LblGraphScanStatus);
    readout("sec / div :", SecPerDiv);
    readout("sec / scrn:", SecPerScrn);
    readout("Scan Rate:", LabelRate);
    readout("Chksum :", LabelChecksum);

    BtnUnzoom = Named(new QPushButton("&Un -", m_pBottomPanel), "BtnUnzoom");
    BtnZoom = Named(new QPushButton("&Zoom", m_pBottomPanel), "BtnZoom");
    txtGraphKeyEntry = Box(m_pBottomPanel, "txtGraphKeyEntry", 30, false);
    BtnAutoCenter = Named(new QPushButton("On", m_pBottomPanel), "BtnAutoCenter");
    cmdChanColorSettings = Named(new QPushButton("Select Channels", m_pBottomPanel), "cmdChanColorSettings");
    cmdColor = Named(new QPushButton("Bkg Color", m_pBottomPanel), "cmdColor");
    BtnClear = Named(new QPushButton("C&lear", m_pBottomPanel), "BtnClear");
    BtnClose = Named(new QPushButton("&Close", m_pBottomPanel), "BtnClose");
    auto *pButtons = new QHBoxLayout;
    pButtons->addWidget(BtnUnzoom);
    pButtons->addWidget(BtnZoom);
    pButtons->addWidget(txtGraphKeyEntry);
    pButtons->addWidget(Caption(m_pBottomPanel, "&AutoCenter:", BtnAutoCenter));
    pButtons->addWidget(BtnAutoCenter);
    pButtons->addStretch();
    for (QPushButton *pButton : {cmdChanColorSettings, cmdColor, BtnClear, BtnClose})
        pButtons->addWidget(pButton);
    pGrid->addLayout(pButtons, 1, 0, 1, col);

    // The size hint is asked for only now that every control is in the layout. A hint of 900 by 70
    // would widen the window from 780 to 900 and leave 560 - 70 = 490 rows above the panel.
    const QSize bottom = m_pBottomPanel->sizeHint();
    const int nWidth = std::max(CLIENT_WIDTH, bottom.width());
    const int nPlotBottom = CLIENT_HEIGHT - bottom.height();
    m_pBottomPanel->setGeometry(0, nPlotBottom, nWidth, bottom.height());

    // Left panel, black: the band's limits and centre, the last command key,
    // the volts of one division.
    m_pLeftPanel = Named(new QWidget(this), "PicLeft");
    m_pLeftPanel->setAutoFillBackground(true);
    QPalette black = m_pLeftPanel->palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    m_pLeftPanel->setPalette(black);
    auto *pLeft = new QVBoxLayout(m_pLeftPanel);
    pLeft->setContentsMargins(2, 0, 2, 0);
    pLeft->setSpacing(4);
    LblUpperVolts = Named(new QLabel(m_pLeftPanel), "LblUpperVolts");
    lblCenterVolt = Named(new QLabel(m_pLeftPanel), "lblCenterVolt");
    LblLowerVolts = Named(new QLabel(m_pLeftPanel), "LblLowerVolts");
    txtGraphKeyLastEntered = Box(m_pLeftPanel, "txtGraphKeyLastEntered", 30, true);
    // Stays hidden, and takes no room in the layout, until KeyEntered shows the first command.
    txtGraphKeyLastEntered->hide();
    VoltsPerDiv = Box(m_pLeftPanel, "VoltsPerDiv", LEFT_PANEL_WIDTH - 6, true);
    pLeft->addWidget(LblUpperVolts);
    // The centre label sits beside the centre row it labels: level with the
    // middle of the plot, whatever the panel holds below it.
    const int nLine = LblUpperVolts->fontMetrics().height();
    // Subtracts what stands above the centre label's middle: the upper label, one layout gap and
    // half a line. With 490 rows, a line of 16 and a gap of 4 this is 245 - 16 - 8 - 4 = 217, so
    // the label covers 237 to 253 around row 245.
    pLeft->addSpacing(std::max(0, nPlotBottom / 2 - nLine - nLine / 2 - pLeft->spacing()));
    // The spacing above counts on labels exactly one line high, so the layout must not stretch
    // them.
    for (QLabel *pLabel : {LblUpperVolts, lblCenterVolt, LblLowerVolts})
        pLabel->setFixedHeight(nLine);
    pLeft->addWidget(lblCenterVolt);
    pLeft->addStretch();
    pLeft->addWidget(txtGraphKeyLastEntered);
    pLeft->addWidget(new QLabel("volts/div", m_pLeftPanel));
    pLeft->addWidget(VoltsPerDiv);
    pLeft->addStretch();
    pLeft->addWidget(LblLowerVolts);
    m_pLeftPanel->setGeometry(0, 0, LEFT_PANEL_WIDTH, nPlotBottom);
    pLeft->activate(); // the labels stand where they belong before the first show

    // A top-level window of its own: it can lie over the panels or past the window's edge, is
    // placed in screen coordinates and has to be hidden separately.
    frmDispVoltTime = Named(new QWidget(this, Qt::ToolTip | Qt::FramelessWindowHint), "frmDispVoltTime");
    frmDispVoltTime->setAutoFillBackground(true);
    auto *pReadout = new QVBoxLayout(frmDispVoltTime);
    pReadout->setContentsMargins(2, 1, 2, 1);
    lblVoltTime = Named(new QLabel(frmDispVoltTime), "lblVoltTime");
    pReadout->addWidget(lblVoltTime);

    m_pRepaintTimer = Named(new QTimer(this), "TmRepaint");
    m_pRepaintTimer->setInterval(REPAINT_MS);
    // A single shot that MarkDirty arms again; with deliveries every 10 ms about four of them
    // share one repaint.
    m_pRepaintTimer->setSingleShot(true);
    setFixedSize(nWidth, CLIENT_HEIGHT);
}

void CFrmGraph::ConnectSignals()
{
    connect(BtnZoom, &QPushButton::clicked, this, Guarded([this] { ZoomClick(); }));
    connect(BtnUnzoom, &QPushButton::clicked, this, Guarded([this] { UnzoomClick(); }));
    connect(BtnAutoCenter, &QPushButton::clicked, this, Guarded([this] { AutoCenterClick(); }));
    connect(BtnClear, &QPushButton::clicked, this, Guarded([this] { ClearClick(); }));
    connect(cmdColor, &QPushButton::clicked, this, Guarded([this] { ColorClick(); }));
    connect(cmdChanColorSettings, &QPushButton::clicked, this, Guarded([this] { ChanColorSettingsClick(); }));
    connect(BtnClose, &QPushButton::clicked, this, [this] { hide(); }); // the scans go on
    // This signal also fires when the program changes the text, so the clear() in KeyEntered comes
    // back here; the guard, still held, turns it away.
    connect(txtGraphKeyEntry, &QLineEdit::textChanged, this, [this](const QString &text) {
        HandlerGuard guard;
        if (guard.Entered())
            KeyEntered(text);
    });
    // The filter lets this window see key releases in the box without a line edit class of its
    // own.
    SecPerScrn->installEventFilter(this);
    connect(m_pRepaintTimer, &QTimer::timeout, this, [this] {
        if (!m_bDirty)
            return;
        // Cleared before the repaint is requested, so drawing done later sets it again and arms a
        // new tick.
        m_bDirty = false;
        update();
    });
}

GraphPanels CFrmGraph::Panels() const
{
    return GraphPanels{width(), height(), m_pLeftPanel->width(), m_pBottomPanel->height()};
}

int32_t CFrmGraph::BkgGrphColor() const { return App().Settings.BkgGrphColor; }

void CFrmGraph::SetBkgGrphColor(int32_t lColor) { App().Settings.BkgGrphColor = lColor; }

// Fills the whole image, axes included, and leaves the settings alone. PlotPoints erases with this
// colour while ClearClick fills with the one in the settings, so a caller has to keep the two
// equal, as ColorClick does.
void CFrmGraph::SetBackColor(int32_t lColor)
{
    m_lBackColor = lColor;
    m_image.fill(GraphColor(lColor));
    MarkDirty();
}

void CFrmGraph::Init()
{
    DemoState &app = App();
    IMainView *pMain = MainView();
    const SSCAN_OBJ &o = app.ShownObj();
    BoardSettings &s = app.Shown();
    uint8_t zoomIndex = pMain ? pMain->ZoomIndex() : 0;
    // Kept apart because zoomIndex goes through InitGraphScale and is then handed back to the main
    // view; the test further down needs the count from before.
    const uint8_t zoomSteps = zoomIndex;

    SelectTraces(s, o.bScanType, o.bSelChanOrNumOfChan, pMain ? pMain->SelectedChannel() : 0);
    InitGraphScale(m_scale, Panels(), s.GraphTimeBase, zoomIndex, PenRates{o.bScanType, o.fRate, o.fScanRate});
    if (pMain)
        pMain->SetZoomIndex(zoomIndex);

    const GraphLabels labels = GraphLabelTexts(m_scale);
    VoltsPerDiv->setText(Text(labels.VoltsPerDiv));
    BtnAutoCenter->setText("On");
    // Plot replaces this text with fScanRate, to two decimals, at the first plotted delivery of a
    // single or multi-channel scan. An extended scan keeps it.
    LabelRate->setText(Text(FormatShortestDouble(o.fRate) + "Hz"));
    LblGraphScanStatus->setText(o.bScanStopped ? "Idle" : "Run");
    LblZoom->setText(Text(labels.Zoom));
    lblCenterVolt->setText(Text(FormatNumber("#.0000", m_scale.CenterVolts)));
    // The band's limits of another board or zoom would stay otherwise.
    LblUpperVolts->setText(Text(labels.UpperVolts));
    LblLowerVolts->setText(Text(labels.LowerVolts));
    if (zoomSteps > 0)
        UpdateGraphDisplay();
    // Must follow InitGraphScale, because the axes and division marks are placed from the new
    // scale.
    ClearClick();
    ShowTimeBase();
}

// Shows the values in force, not what was typed: after an entry of 12.6 the box reads 13.
void CFrmGraph::ShowTimeBase()
{
    SecPerScrn->setText(QString::number(App().Shown().GraphTimeBase));
    SecPerDiv->setText(Text(FormatShortestDouble(m_scale.SecPerDivision)));
}

// Rewrites every label that depends on the vertical band, so it has to run after a change of the
// scale's band; the labels do not follow by themselves.
void CFrmGraph::UpdateGraphDisplay()
{
    const GraphLabels labels = GraphLabelTexts(m_scale);
    LblUpperVolts->setText(Text(labels.UpperVolts));
    LblLowerVolts->setText(Text(labels.LowerVolts));
    LblZoom->setText(Text(labels.Zoom));
    LblScanPercFullScale->setText(Text(labels.PercFullScale));
    VoltsPerDiv->setText(Text(labels.VoltsPerDiv));
    lblCenterVolt->setText(Text(labels.CenterVolt));
}

// ---- Drawing ----

void CFrmGraph::Dots(QPainter &painter, int x)
{
    // Replaces the painter's pen, so a caller must set its own again afterwards. Each dot is three
    // pixels high, from y - 1 to y + 1.
    painter.setPen(GraphColor(GrphDivColor));
    for (int y : DotYs(m_scale))
        painter.drawLine(x, y + 1, x, y - 1);
}

// Adds axes and marks on top of what the image holds and clears nothing. The horizontal axis lies
// on row PlotHeight, one below the rows that PlotPoints erases, so the moving pen leaves it
// intact.
void CFrmGraph::DrawScreen()
{
    QPainter painter(&m_image);
    const GraphScale &g = m_scale;
    painter.setPen(AXIS_COLOR);
    painter.drawLine(g.PlotLeft - 1, 0, g.PlotLeft - 1, g.PlotHeight);
    painter.drawLine(g.PlotLeft, g.PlotHeight, g.PlotLeft + g.PlotWidth, g.PlotHeight);
    for (int x : DivisionXs(g)) {
        Dots(painter, x);
        painter.setPen(TICK_COLOR);
        painter.drawLine(x - 1, g.PlotHeight, x + 1, g.PlotHeight);
    }
    MarkDirty();
}

void CFrmGraph::Plot(int slot)
{
    DemoState &app = App();
    const IMainView *pMain = MainView();
    // Runs before the tables are indexed. The main view is needed as well, since it tells which
    // channel to draw.
    if (slot < 0 || slot >= NUM_SLOTS || !pMain)
        return;
    const SSCAN_OBJ &o = app.ScanObjTable[slot];
    const BoardSettings &s = app.Board(slot);
    const int64_t nScans = PlotScanCount(o.bScanType, o.ulRecvDataPoints, o.bSelChanOrNumOfChan, s.ExScanCount);
    const QString checksum = o.bChkSumError ? "Error" : "OK";
    // A single or multi-channel delivery without a whole scan leaves the labels as they were; an
    // extended one still refreshes the checksum label but never the rate.
    if (IsSingle(o.bScanType) || IsMulti(o.bScanType)) {
        if (nScans < 1)
            return;
        PlotPoints(slot, nScans, IsSingle(o.bScanType) ? pMain->SelectedChannel() : pMain->DisplayedChannel());
    } else {
        if (nScans > 0)
            PlotPoints(slot, nScans, pMain->DisplayedChannel());
        LabelChecksum->setText(checksum);
        return;
    }
    LabelRate->setText(Text(FormatNumber("##0.00", o.fScanRate)));
    LabelChecksum->setText(checksum);
}

// Moves the pen one step per scan and draws all traces of that scan over the same step, so they
// stay aligned in time. The pen and each trace's last row live in m_scale, which lets a trace run
// on without a gap from one delivery to the next.
void CFrmGraph::PlotPoints(int slot, int64_t nScans, uint8_t chan)
{
    DemoState &app = App();
    const SSCAN_OBJ &o = app.ScanObjTable[slot];
    const SSCAN_VOLTS_BUFF &v = app.VoltsBuffTable[slot];
    const BoardSettings &s = app.Board(slot);
    const bool bExtended = !IsSingle(o.bScanType) && !IsMulti(o.bScanType);
    const std::vector<GraphTrace> traces = TracesToDraw(s, o.bScanType, o.bSelChanOrNumOfChan, chan);

    // A delivery holds at most MAX_DATA_POINTS points a row; extended values
    // are drawn only as far as the record holds them.
    int64_t nLast = std::min<int64_t>(nScans, MAX_DATA_POINTS);
    const int64_t nPerScan = bExtended ? ExtendedValuesPerScan(s) : 0;
    if (bExtended) {
        // The limit of MAX_DATA_POINTS does not apply here; the stored values set the limit
        // instead. With 100 values and 8 per scan, 100 / 8 gives 12 scans, and the incomplete
        // thirteenth is left out.
        nLast = nScans;
        if (nPerScan > 0)
            nLast = std::min<int64_t>(nLast, static_cast<int64_t>(s.ExScanValues.size()) / nPerScan);
    }

    QPainter painter(&m_image);
    const QColor back = GraphColor(m_lBackColor);
    GraphScale &g = m_scale;
    for (int64_t i = 0; i < nLast; ++i) {
        // The steps keep this order: move the pen, erase the strip, draw the segments, then finish
        // the step. Erasing later would wipe new segments, and PenX and NextX have to hold still
        // until the last trace is drawn.
        const bool bEnd = StepPen(g);
        const EraseSpan span = EraseIt(g);
        // Both ends belong to the span, hence the + 1: columns 100 to 103 are 4 wide. A last
        // column below the first means there is nothing to erase.
        if (span.LastX >= span.FirstX)
            painter.fillRect(QRect(span.FirstX, 0, span.LastX - span.FirstX + 1, g.PlotHeight), back);
        // The strip just filled took the division dots with it, so they are put back before the
        // traces cross them.
        for (int x : span.DivisionXs)
            Dots(painter, x);

        for (const GraphTrace &trace : traces) {
            // Extended values lie scan after scan in one row: with 5 per scan, scan 3 and index 2
            // read element 3 * 5 + 2 = 17. The other kinds have a row for each channel and a
            // column for each point.
            const double value = bExtended ? s.ExScanValues[static_cast<size_t>(i * nPerScan + trace.ValueIndex)]
                                           : v.fVolts[trace.ValueIndex][i];
            TrackMinMax(g, value);
            const int y = ConvVolt2Pix(g, value);
            int &lastY = g.LastY[static_cast<size_t>(TraceSlot(trace.Channel, trace.SubChannel))];
            // A trace without an earlier point starts level at its own row. If its first rows are
            // 200 and 180, it draws 200 to 200 and then 200 to 180, with no line from a
            // meaningless row.
            if (lastY == NO_POINT_Y)
                lastY = y;
            painter.setPen(GraphColor(TraceColor(s, trace.Channel, trace.SubChannel)));
            painter.drawLine(NearestInt(g.PenX), lastY, NearestInt(g.NextX), y);
            lastY = y;
        }

        if (bEnd) {
            // The sweep starts again at the left axis: a black column with
            // the division ticks of the band just drawn.
            painter.setPen(SWEEP_START_COLOR);
            painter.drawLine(g.PlotLeft, 0, g.PlotLeft, g.PlotHeight);
            painter.setPen(TICK_COLOR);
            for (int y : LeftTickYs(g))
                painter.drawLine(g.PlotLeft, y - 1, g.PlotLeft, y + 1);
        }
        // Comes after the left ticks, which are still taken from the band of the sweep that ends
        // here. With centring on, the labels are then refreshed once a sweep rather than at every
        // scan.
        FinishStep(g);
        if (bEnd && g.AutoCenterOn)
            UpdateGraphDisplay();
    }
    MarkDirty();
}

void CFrmGraph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_image);
}

void CFrmGraph::MarkDirty()
{
    // The flag is set even while the window is hidden, and showEvent acts on it. A running timer
    // is not restarted, as deliveries closer together than its interval would otherwise keep
    // putting the repaint off.
    m_bDirty = true;
    if (isVisible() && !m_pRepaintTimer->isActive())
        m_pRepaintTimer->start();
}

void CFrmGraph::showEvent(QShowEvent *pEvent)
{
    if (m_bDirty)
        m_pRepaintTimer->start();
    QWidget::showEvent(pEvent);
}

void CFrmGraph::hideEvent(QHideEvent *pEvent)
{
    // Drawing goes on into the image; nothing to show meanwhile.
    m_pRepaintTimer->stop();
    frmDispVoltTime->hide();
    QWidget::hideEvent(pEvent);
}

// ---- Controls ----

void CFrmGraph::ZoomClick()
{
    IMainView *pMain = MainView();
    uint8_t zoomIndex = pMain ? pMain->ZoomIndex() : 0;
    // Stops at 255, where one more step would wrap the 8-bit count to 0.
    if (zoomIndex < std::numeric_limits<uint8_t>::max())
        ++zoomIndex;
    // Compared after the call, so the labels are rewritten only if the zoom really changed.
    const int32_t factor = m_scale.ZoomFactor;
    ZoomIn(m_scale, zoomIndex);
    if (pMain)
        pMain->SetZoomIndex(zoomIndex);
    if (m_scale.ZoomFactor != factor)
        UpdateGraphDisplay();
}

void CFrmGraph::UnzoomClick()
{
    IMainView *pMain = MainView();
    uint8_t zoomIndex = pMain ? pMain->ZoomIndex() : 0;
    const int32_t factor = m_scale.ZoomFactor;
    // Nothing is counted down here, unlike the count up in ZoomClick; the main view gets back
    // whatever zoomIndex holds after this call.
    ZoomOut(m_scale, zoomIndex);
    if (pMain)
        pMain->SetZoomIndex(zoomIndex);
    if (m_scale.ZoomFactor != factor)
        UpdateGraphDisplay();
}

void CFrmGraph::AutoCenterClick()
{
    if (m_scale.AutoCenterOn) {
        BtnAutoCenter->setText("Off");
        // Cleared before RecalcVertical, so the band is worked out with centring already off.
        // Turning it on recalculates nothing here.
        m_scale.AutoCenterOn = false;
        RecalcVertical(m_scale);
        UpdateGraphDisplay();
    } else {
        BtnAutoCenter->setText("On");
        UpdateGraphDisplay();
        m_scale.AutoCenterOn = true;
    }
    // Brings the focus back to the key box, so the next one-letter command can be typed at once.
    txtGraphKeyEntry->setFocus();
}

void CFrmGraph::ClearClick()
{
    // Only the image is renewed. The pen position and last rows stay in the scale, so a running
    // trace goes on from where it was.
    m_image.fill(GraphColor(BkgGrphColor()));
    DrawScreen();
}

void CFrmGraph::ColorClick()
{
    const std::optional<int32_t> color = Dialogs().ChooseColor(this, BkgGrphColor());
    // No colour means that none was chosen, and everything stays as it is.
    if (!color)
        return;
    // The new background wipes the drawing; the axes come back at the next
    // clear, the division dots as the pen passes them.
    SetBkgGrphColor(*color);
    SetBackColor(*color);
    // Keeps the dots visible on the new background: yellow, 0x00FFFF, gives 0xFF0000, which is
    // blue.
    GrphDivColor = ComplementColor(*color);
}

void CFrmGraph::ChanColorSettingsClick()
{
    // The window deletes itself when closed, which sets this QPointer to null, so the next click
    // builds a new one and loads the shown board. If it is still open it is only shown, and keeps
    // the board it was loaded for.
    if (!m_pChanSet) {
        m_pChanSet = new CFrmGraphChanSet(this);
        m_pChanSet->Load();
    }
    m_pChanSet->show();
}

void CFrmGraph::KeyEntered(const QString &text)
{
    if (text.isEmpty())
        return; // the box emptied after a command
    if (text == "u" || text == "U")
        UnzoomClick();
    else if (text == "z" || text == "Z")
        ZoomClick();
    else if (text == "l" || text == "L")
        ClearClick();
    else if (text == "a" || text == "A")
        AutoCenterClick();
    // Any text is shown as the last key and removed from the box, even one that matched no
    // command.
    txtGraphKeyLastEntered->setText(text);
    txtGraphKeyLastEntered->show();
    txtGraphKeyEntry->clear();
    // This key only moves the focus to the Close button; the window stays until that button is
    // pressed.
    if (text == "c" || text == "C")
        BtnClose->setFocus();
    else
        txtGraphKeyEntry->setFocus();
}

bool CFrmGraph::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    if (pWatched == SecPerScrn && pEvent->type() == QEvent::KeyRelease) {
        auto *pKey = static_cast<QKeyEvent *>(pEvent);
        HandlerGuard guard;
        // Releases that a held key produces by repeating are skipped. The event still goes on to
        // the box in every case.
        if (!pKey->isAutoRepeat() && guard.Entered())
            TimeBaseKeyUp(pKey);
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

void CFrmGraph::TimeBaseKeyUp(QKeyEvent *pEvent)
{
    if (pEvent->key() != Qt::Key_Return && pEvent->key() != Qt::Key_Enter) {
        // Red until Enter takes the value.
        SetTextColor(SecPerScrn, Qt::red);
        if (!TimeBaseKey(*pEvent))
            SecPerScrn->clear();
        return;
    }
    SetTextColor(SecPerScrn, Qt::black);
    // Text that is no number changes nothing: the old time base stays in force and the typed text
    // remains in the box.
    const std::optional<double> value = ParseStrictNumber(SecPerScrn->text().toStdString());
    if (!value)
        return;
    // Rounded first, then checked, then narrowed, because converting a double beyond the 16-bit
    // range is undefined. 12.6 becomes 13; 40000 is above 32767 and is refused.
    const double whole = RoundToWhole(*value);
    // The settings keep the time base in 16 bits.
    if (whole < std::numeric_limits<int16_t>::min() || whole > std::numeric_limits<int16_t>::max())
        return;
    DemoState &app = App();
    BoardSettings &s = app.Shown();
    const SSCAN_OBJ &o = app.ShownObj();
    s.GraphTimeBase = static_cast<int16_t>(whole);
    // Takes its rates from the same fields as Init, so the pen moves alike whichever of the two
    // set the time base.
    SetTimeBase(m_scale, s.GraphTimeBase, PenRates{o.bScanType, o.fRate, o.fScanRate});
    DrawScreen();
    ShowTimeBase();
}

void CFrmGraph::mousePressEvent(QMouseEvent *pEvent)
{
    const QPoint at = pEvent->position().toPoint();
    // Leaves out points to the right of the plot and below it. With PlotLeft 80 and PlotWidth 690,
    // x = 769 is accepted (689) and x = 770 is not.
    if (at.x() - m_scale.PlotLeft >= m_scale.PlotWidth || at.y() >= m_scale.PlotHeight)
        return;
    lblVoltTime->setText(Text(FormatNumber("#.000", ReadoutVolts(m_scale, at.y())) + " vlts"));
    QPalette palette = frmDispVoltTime->palette();
    palette.setColor(QPalette::Window, GraphColor(m_lBackColor));
    palette.setColor(QPalette::WindowText, GraphColor(ComplementColor(m_lBackColor)));
    frmDispVoltTime->setPalette(palette);
    lblVoltTime->setPalette(palette);
    // The box is fitted once the new text is in, then moved by screen coordinates, as a window of
    // its own needs.
    frmDispVoltTime->adjustSize();
    frmDispVoltTime->move(pEvent->globalPosition().toPoint());
    frmDispVoltTime->show();
}

// Qt sends the release to the widget that took the press, so the readout lasts as long as the
// button is held, even if the pointer leaves the plot.
void CFrmGraph::mouseReleaseEvent(QMouseEvent *) { frmDispVoltTime->hide(); }

} // namespace demo
