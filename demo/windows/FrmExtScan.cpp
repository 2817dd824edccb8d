/*
 * Shows the extended scan window in one of two forms: a selection sheet with tick boxes while the
 * shown board's scan is stopped, and a sheet of packed value columns while it runs. UpdateGUI
 * picks the form and redraws from the board settings, which hold the real state. Clicks change
 * those settings and mostly end in UpdateGUI; the Updating flag keeps a redraw from being taken
 * for a click on a channel. ShowExtendedScans fills the value boxes from a delivery and passes the
 * selected channel's readings to the main window.
 */
#include "windows/FrmExtScan.h"

#include "app/DemoApp.h"
#include "app/DriverBinding.h"
#include "windows/MainView.h"
#include "windows/ScanPace.h"
#include "model/ExtScanRules.h"
#include "windows/FrmThermoSetting.h"
#include "model/NumberFormat.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace demo {

namespace {

// Pixel layout: a row per sub-channel, a column per A/D channel. Columns 0
// and 1 leave room for their "TCS" buttons, columns 6 and 7 for the mode
// boxes beneath them.
constexpr int LEFT = 36;
constexpr int TOP = 44;
constexpr int ROW_H = 22;
constexpr int BOX_W = 88;
constexpr int BOX_H = 20;
// With LEFT at 36 the columns start at 36, 168, 300, 396, 492, 588, 684 and 816.
constexpr int COLUMN_W[8] = {132, 132, 96, 96, 96, 96, 132, 132};
constexpr int MARGIN = 7; // 100 twips
// The 40 pixels under the last row hold the scan-rate line, which starts 8 below it and is 20
// high.
constexpr int HEIGHT = TOP + NUM_SUB_CHANS * ROW_H + 40;
constexpr const char *FAILED_EXTREMES = "?????????";

// Row 2, for instance, lies at 44 + 2 * 22 = 88.
int RowY(int n) { return TOP + n * ROW_H; }

QLineEdit *ValueBox(QWidget *pParent, const QString &name)
{
    auto *pBox = new QLineEdit(pParent);
    pBox->setObjectName(name);
    pBox->setReadOnly(true);
    pBox->setFocusPolicy(Qt::NoFocus);
    pBox->setStyleSheet("QLineEdit { background: #ffffe0; }");
    pBox->resize(BOX_W, BOX_H);
    return pBox;
}

// No layout manager runs in this window, so each control has to be given its size and place by
// hand; adjustSize fits the box to its caption.
QCheckBox *Box(QWidget *pParent, const QString &name, const QString &caption = QString())
{
    auto *pBox = new QCheckBox(caption, pParent);
    pBox->setObjectName(name);
    pBox->adjustSize();
    return pBox;
}

QLabel *Label(QWidget *pParent, const QString &text, const QString &name = QString())
{
    auto *pLabel = new QLabel(text, pParent);
    if (!name.isEmpty())
        pLabel->setObjectName(name);
    pLabel->adjustSize();
    return pLabel;
}

// Formats by the input range of the board in slot, which need not be the shown one.
QString Volts(double value, int slot)
{
    return QString::fromStdString(FormatVolts(App().ScanObjTable[static_cast<size_t>(slot)].bADRange, value));
}

} // namespace

// The controls must exist before SelectionLayout, which moves and shows them and reads the shown
// board's settings.
CFrmExtScan::CFrmExtScan(QWidget *pParent)
    : QWidget(pParent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("FrmExtScan");
    setWindowTitle("EXTENDED SCAN");
    BuildControls();
    SelectionLayout();
}

// Creates each control once; later layouts just move, show, hide or enable them. The handlers hang
// on clicked, which Qt emits for the operator's clicks but not for setChecked. That is why
// SetByProgram has to run a box's handler itself.
void CFrmExtScan::BuildControls()
{
    std::array<int, 8> x{};
    for (int c = 0, at = LEFT; c < 8; at += COLUMN_W[c], ++c)
        x[static_cast<size_t>(c)] = at;

    LblADChannel = Label(this, "A/D CHANNEL", "LblADChannel");
    LblADChannel->move(LEFT, 4);
    for (int c = 0; c < 8; ++c) {
        QLabel *pHead = Label(this, QString::number(c), QString("LblADChan(%1)").arg(c));
        pHead->setAlignment(Qt::AlignCenter);
        pHead->setGeometry(x[static_cast<size_t>(c)], 24, BOX_W, 18);
        LblADChan[static_cast<size_t>(c)] = pHead;
    }
    for (int n = 0; n < NUM_SUB_CHANS; ++n) {
        const size_t i = static_cast<size_t>(n);
        LblSubChan[i] = Label(this, QString::number(n), QString("LblSubChan(%1)").arg(n));
        LblSubChan[i]->move(8, RowY(n) + 2);
        ChkAD0[i] = Box(this, QString("ChkAD0(%1)").arg(n));
        ChkAD1[i] = Box(this, QString("ChkAD1(%1)").arg(n));
        // The value boxes of columns 0 and 1 get no place here; PlaceColumn gives them one when
        // ValueLayout needs them.
        TxtAD0[i] = ValueBox(this, QString("TxtAD0(%1)").arg(n));
        TxtAD1[i] = ValueBox(this, QString("TxtAD1(%1)").arg(n));
        CmdAD0TCS[i] = new QPushButton("TCS", this);
        CmdAD0TCS[i]->setObjectName(QString("CmdAD0TCS(%1)").arg(n));
        cmdAD1TCS[i] = new QPushButton("TCS", this);
        cmdAD1TCS[i]->setObjectName(QString("cmdAD1TCS(%1)").arg(n));
        // Columns 2 to 5 have no multiplexer: their boxes only show where it would be.
        ChkAD2[i] = Box(this, QString("ChkAD2(%1)").arg(n));
        Chk3[i] = Box(this, QString("Chk3(%1)").arg(n));
        Chk4[i] = Box(this, QString("Chk4(%1)").arg(n));
        Chk5[i] = Box(this, QString("Chk5(%1)").arg(n));
        TxtAD2[i] = ValueBox(this, QString("TxtAD2(%1)").arg(n));
        TxtAD3[i] = ValueBox(this, QString("TxtAD3(%1)").arg(n));
        TxtAD4[i] = ValueBox(this, QString("TxtAD4(%1)").arg(n));
        TxtAD5[i] = ValueBox(this, QString("TxtAD5(%1)").arg(n));
        QCheckBox *unused[] = {ChkAD2[i], Chk3[i], Chk4[i], Chk5[i]};
        QLineEdit *unusedBoxes[] = {TxtAD2[i], TxtAD3[i], TxtAD4[i], TxtAD5[i]};
        for (int c = 2; c <= 5; ++c) {
            unused[c - 2]->move(x[static_cast<size_t>(c)] + 4, RowY(n));
            unused[c - 2]->setEnabled(false);
            unusedBoxes[c - 2]->move(x[static_cast<size_t>(c)], RowY(n));
            unusedBoxes[c - 2]->setEnabled(false);
            unusedBoxes[c - 2]->hide();
        }
        for (int input = 0; input <= 1; ++input) {
            QCheckBox *pBox = input == 0 ? ChkAD0[i] : ChkAD1[i];
            pBox->move(x[static_cast<size_t>(input)] + 4, RowY(n));
            // input and n are captured by value because the handler outlives the loop that made
            // them.
            connect(pBox, &QCheckBox::clicked, this,
                    [this, input, n](bool bTicked) { SubChannelClicked(input, n, bTicked); });
            QPushButton *pTcs = input == 0 ? CmdAD0TCS[i] : cmdAD1TCS[i];
            pTcs->setGeometry(x[static_cast<size_t>(input)] + 28, RowY(n), 44, BOX_H);
            connect(pTcs, &QPushButton::clicked, this, [this, input, n] { OpenThermoSetting(input, n); });
        }
    }
    ChkAD6 = Box(this, "ChkAD6");
    ChkAD7 = Box(this, "ChkAD7");
    TxtAD6 = ValueBox(this, "TxtAD6");
    TxtAD7 = ValueBox(this, "TxtAD7");
    connect(ChkAD6, &QCheckBox::clicked, this, [this] { PlainChannelClicked(6); });
    connect(ChkAD7, &QCheckBox::clicked, this, [this] { PlainChannelClicked(7); });

    // The mode boxes and buttons, beneath channels 6 and 7.
    const int right = x[6];
    ChkThermo = Box(this, "ChkThermo", "Thermocouple");
    chkSubChan0CalScan = Box(this, "chkSubChan0CalScan", "Calibration Scan  Sub Chan 0  offset");
    ChkCalScan = Box(this, "ChkCalScan", "Calibration Scan");
    ChkMuxInv = Box(this, "ChkMuxInv", "Mux Inverted");
    ChkFaren = Box(this, "ChkFaren", "Farenheight");
    // The five mode boxes take rows 2 to 6. Row 0 of this column belongs to the channel 6 box, and
    // the two buttons follow at rows 8 and 10.
    int row = 2;
    for (QCheckBox *pBox : {ChkThermo, chkSubChan0CalScan, ChkCalScan, ChkMuxInv, ChkFaren})
        pBox->move(right, RowY(row++));
    CmdClearALL = new QPushButton("CLEAR ALL", this);
    CmdClearALL->setObjectName("CmdClearALL");
    CmdClearALL->setGeometry(right, RowY(8), 120, 26);
    CmdOK = new QPushButton("OK", this);
    CmdOK->setObjectName("CmdOK");
    CmdOK->setGeometry(right, RowY(10), 120, 26);
    connect(ChkCalScan, &QCheckBox::clicked, this, [this](bool b) { ModeBoxClicked(ChkCalScan, b); });
    connect(chkSubChan0CalScan, &QCheckBox::clicked, this,
            [this](bool b) { ModeBoxClicked(chkSubChan0CalScan, b); });
    connect(ChkThermo, &QCheckBox::clicked, this, [this](bool b) { ModeBoxClicked(ChkThermo, b); });
    connect(ChkMuxInv, &QCheckBox::clicked, this, [this](bool b) {
        if (!Updating)
            App().Shown().ExMuxInvert = b ? 1 : 0;
    });
    connect(ChkFaren, &QCheckBox::clicked, this, [this](bool b) {
        if (!Updating)
            App().Shown().Faren = b ? 1 : 0;
    });
    connect(CmdClearALL, &QPushButton::clicked, this, [this] { ClearAllClicked(); });
    // Hiding sends no close event, so OK doesn't pass through closeEvent and leaves the main
    // window's extended-scan tick alone.
    connect(CmdOK, &QPushButton::clicked, this, &QWidget::hide);

    const int bottom = RowY(NUM_SUB_CHANS) + 8;
    LblScanRate = Label(this, "Scan Rate", "LblScanRate");
    LblScanRate->move(8, bottom + 3);
    TxtScanRate = ValueBox(this, "TxtScanRate");
    TxtScanRate->setGeometry(72, bottom, 70, BOX_H);
    LblHz = Label(this, "Hz", "LblHz");
    LblHz->move(148, bottom + 3);
}

// Takes the headings' present positions as the home places for both layouts. It must run while
// they stand as built: after ValueLayout has packed them it would record the packed places
// instead.
void CFrmExtScan::SaveOrgX()
{
    for (size_t c = 0; c < 8; ++c)
        OrgX[c] = LblADChan[c]->x();
}

// Moves a column's heading and value boxes to the home position of another place: column 7 at
// place 1 goes from x 816 to 168. It serves columns 0, 1, 6 and 7. Columns 6 and 7 take their tick
// box along; those of 0 and 1 stay at home, being hidden whenever the columns are packed.
void CFrmExtScan::PlaceColumn(int column, int place)
{
    const int x = OrgX[static_cast<size_t>(place)];
    LblADChan[static_cast<size_t>(column)]->move(x, LblADChan[static_cast<size_t>(column)]->y());
    if (column == 0 || column == 1) {
        for (size_t n = 0; n < NUM_SUB_CHANS; ++n)
            (column == 0 ? TxtAD0 : TxtAD1)[n]->move(x, RowY(static_cast<int>(n)));
    } else {
        (column == 6 ? TxtAD6 : TxtAD7)->move(x, RowY(0));
        (column == 6 ? ChkAD6 : ChkAD7)->move(x + 4, RowY(0));
    }
}

// place is the last one in use, or negative for none. Place 1 ends at 168 + 88 = 256, giving a
// width of at least 263. Place 0 ends at 124, before the Hz label begins at 148, so there the
// label decides.
void CFrmExtScan::FitWidthTo(int place)
{
    // The scan rate beneath the columns stays whole when only one narrow column shows.
    const int columnsEnd = place < 0 ? 0 : OrgX[static_cast<size_t>(place)] + BOX_W;
    setFixedSize(std::max(columnsEnd, LblHz->x() + LblHz->width()) + MARGIN, HEIGHT);
}

// Undoes what ValueLayout may have hidden, moved or disabled, then sets the ticks from the
// settings. setChecked emits no clicked, so this writes nothing back to the settings.
void CFrmExtScan::SelectionLayout()
{
    // A recorded place can't be 0, as the first column starts at 36, so 0 here means that nothing
    // has been recorded.
    if (OrgX[7] == 0)
        SaveOrgX(); // the places as built, until start-up records them
    for (QWidget *p : {static_cast<QWidget *>(LblScanRate), static_cast<QWidget *>(TxtScanRate),
                       static_cast<QWidget *>(LblHz)})
        p->hide();
    ChkCalScan->setEnabled(true);
    ChkMuxInv->setEnabled(true);
    CmdClearALL->setEnabled(true);
    for (int c = 0; c < 8; ++c) {
        LblADChan[static_cast<size_t>(c)]->move(OrgX[static_cast<size_t>(c)], LblADChan[static_cast<size_t>(c)]->y());
        LblADChan[static_cast<size_t>(c)]->show();
    }
    PlaceColumn(6, 6);
    PlaceColumn(7, 7);
    // The full sheet: 816 + 132 + 7 = 955 wide.
    setFixedSize(OrgX[7] + COLUMN_W[7] + MARGIN, HEIGHT);
    CmdOK->show();
    // The thermocouple controls are shown in the selection sheet; they are
    // enabled only in the thermocouple mode.
    ChkThermo->show();
    ChkFaren->show();
    for (size_t n = 0; n < NUM_SUB_CHANS; ++n) {
        for (QCheckBox *pBox : {ChkAD0[n], ChkAD1[n]}) {
            pBox->show();
            pBox->setEnabled(true);
        }
        for (QCheckBox *pBox : {ChkAD2[n], Chk3[n], Chk4[n], Chk5[n]})
            pBox->show();
        for (QLineEdit *pBox : {TxtAD0[n], TxtAD1[n]})
            pBox->hide();
        CmdAD0TCS[n]->show();
        cmdAD1TCS[n]->show();
    }
    ChkAD6->show();
    ChkAD7->show();
    TxtAD6->hide();
    TxtAD7->hide();

    const BoardSettings &s = App().Shown();
    for (size_t n = 0; n < NUM_SUB_CHANS; ++n) {
        const int sub = static_cast<int>(n);
        // The selection is one unbroken range with both ends included: start 2 and end 5 tick 2,
        // 3, 4 and 5. A negative start means no sub-channel, whatever the end holds.
        ChkAD0[n]->setChecked(s.ExAD0Start >= 0 && sub >= s.ExAD0Start && sub <= s.ExAD0End);
        ChkAD1[n]->setChecked(s.ExAD1Start >= 0 && sub >= s.ExAD1Start && sub <= s.ExAD1End);
        for (QCheckBox *pBox : {ChkAD2[n], Chk3[n], Chk4[n], Chk5[n]})
            pBox->setChecked(false);
    }
    ChkAD6->setChecked(s.ExAD6 != 0);
    ChkAD7->setChecked(s.ExAD7 != 0);
}

// Swaps the tick boxes for value boxes, clears and disables all of these, then enables those of
// the selected channels. Columns without a selection are hidden and the rest move together from
// the left, so the window can be narrower than the selection sheet.
void CFrmExtScan::ValueLayout()
{
    DemoState &app = App();
    const BoardSettings &s = app.Shown();
    TxtScanRate->setText(QString::fromStdString(FormatNumber("#0.00", app.ShownObj().fScanRate)));
    for (QWidget *p : {static_cast<QWidget *>(LblScanRate), static_cast<QWidget *>(TxtScanRate),
                       static_cast<QWidget *>(LblHz)})
        p->show();
    for (size_t c = 2; c <= 5; ++c)
        LblADChan[c]->hide();
    CmdOK->hide();
    ChkCalScan->setEnabled(false);
    ChkMuxInv->setEnabled(false);
    CmdClearALL->setEnabled(false);
    for (size_t n = 0; n < NUM_SUB_CHANS; ++n) {
        for (QCheckBox *pBox : {ChkAD0[n], ChkAD1[n], ChkAD2[n], Chk3[n], Chk4[n], Chk5[n]})
            pBox->hide();
        CmdAD0TCS[n]->hide();
        cmdAD1TCS[n]->hide();
        for (QLineEdit *pBox : {TxtAD0[n], TxtAD1[n]}) {
            pBox->show();
            pBox->clear();
            pBox->setEnabled(false);
        }
    }
    ChkAD6->hide();
    ChkAD7->hide();
    ChkThermo->hide();
    ChkFaren->hide();
    for (QLineEdit *pBox : {TxtAD6, TxtAD7}) {
        pBox->show();
        pBox->clear();
        pBox->setEnabled(false);
    }

    const ExtColumnPlaces places = PackExtendedColumns(s.ExAD0Start >= 0, s.ExAD1Start >= 0, s.ExAD6 != 0,
                                                       s.ExAD7 != 0);
    // A negative place marks a channel that isn't scanned; its heading and box are hidden rather
    // than placed.
    auto plainColumn = [this](int c, int place, QLineEdit *pBox) {
        if (place < 0) {
            LblADChan[static_cast<size_t>(c)]->hide();
            pBox->hide();
            return;
        }
        LblADChan[static_cast<size_t>(c)]->show();
        PlaceColumn(c, place);
        pBox->setEnabled(true);
    };
    for (int input = 0; input <= 1; ++input) {
        const int place = input == 0 ? places.AD0 : places.AD1;
        const std::array<QLineEdit *, 16> &values = input == 0 ? TxtAD0 : TxtAD1;
        if (place < 0) {
            LblADChan[static_cast<size_t>(input)]->hide();
            for (QLineEdit *pBox : values)
                pBox->hide();
            continue;
        }
        LblADChan[static_cast<size_t>(input)]->show();
        PlaceColumn(input, place);
        const int32_t start = input == 0 ? s.ExAD0Start : s.ExAD1Start;
        const int32_t end = input == 0 ? s.ExAD0End : s.ExAD1End;
        // The end is cut to the last row, so a larger stored value can't index past the boxes.
        for (int32_t n = start; n <= std::min<int32_t>(end, NUM_SUB_CHANS - 1); ++n)
            values[static_cast<size_t>(n)]->setEnabled(true);
    }
    plainColumn(6, places.AD6, TxtAD6);
    plainColumn(7, places.AD7, TxtAD7);
    // Count - 1 is the last place in use; with no column at all it is -1, which FitWidthTo
    // accepts.
    FitWidthTo(places.Count - 1);
}

// Redraws the window from the settings. While Updating is set, the channel handlers return at
// once, so they neither change the selection nor call back into UpdateGUI. The mode handlers do
// run, through SetByProgram, when a mode box differs from the stored mode.
void CFrmExtScan::UpdateGUI()
{
    DemoState &app = App();
    BoardSettings &s = app.Shown();
    Updating = true;
    ChkFaren->setChecked(s.Faren != 0);
    EnableThermoControls(false);
    switch (s.ExCalScan) {
    case 1:
        SetByProgram(ChkCalScan, true);
        setWindowTitle("EXTENDED CALIBRATION SCAN");
        break;
    case 2:
        SetByProgram(chkSubChan0CalScan, true);
        setWindowTitle("EXTENDED CALIBRATION SCAN WITH SUB CHAN 0  AS OFFSET");
        break;
    case 3:
        SetByProgram(ChkThermo, true);
        setWindowTitle("EXTENDED THERMOCOUPLE SCAN");
        break;
    default:
        setWindowTitle("EXTENDED SCAN");
        SetByProgram(ChkCalScan, false);
        SetByProgram(chkSubChan0CalScan, false);
        SetByProgram(ChkThermo, false);
        break;
    }
    // Needed in addition to ThermoClicked: if the thermocouple box was ticked already,
    // SetByProgram ran no handler and the controls are still disabled from above.
    if (s.ExCalScan == 3)
        EnableThermoControls(true);
    if (app.ShownObj().bScanStopped != 0)
        SelectionLayout();
    else
        ValueLayout();
    ChkMuxInv->setChecked(s.ExMuxInvert != 0);
    Updating = false;
    update();
}

// Does for the program what a click does for the operator: sets the tick, then runs the handler. A
// box already in the wanted state is left alone, which matters because the handler for unticking a
// mode box sets ExCalScan to 0 even when another mode is stored.
void CFrmExtScan::SetByProgram(QCheckBox *pBox, bool bTicked)
{
    if (pBox->isChecked() == bTicked)
        return;
    pBox->setChecked(bTicked);
    RunHandler(pBox, bTicked);
}

// Covers the boxes the program itself ticks. Of the sub-channel boxes these are the two for
// sub-channel 0, which the offset mode needs; a box not listed runs nothing.
void CFrmExtScan::RunHandler(QCheckBox *pBox, bool bTicked)
{
    if (pBox == ChkCalScan)
        CalScanClicked(bTicked);
    else if (pBox == chkSubChan0CalScan)
        SubChan0CalScanClicked(bTicked);
    else if (pBox == ChkThermo)
        ThermoClicked(bTicked);
    else if (pBox == ChkAD6)
        PlainChannelClicked(6);
    else if (pBox == ChkAD7)
        PlainChannelClicked(7);
    else if (pBox == ChkAD0[0])
        SubChannelClicked(0, 0, bTicked);
    else if (pBox == ChkAD1[0])
        SubChannelClicked(1, 0, bTicked);
}

void CFrmExtScan::SubChannelClicked(int input, int n, bool bTicked)
{
    if (Updating)
        return;
    BoardSettings &s = App().Shown();
    if (input == 0)
        TickSubChannel(s.ExAD0Start, s.ExAD0End, n, bTicked);
    else
        TickSubChannel(s.ExAD1Start, s.ExAD1End, n, bTicked);
    // The redraw brings the ticks in line with the stored range. As a range has no gaps, boxes
    // other than the clicked one may change too.
    UpdateGUI();
}

// Stores the box's final state, not the clicked one: unticking channel 6 in calibration mode ticks
// it again and stores 1.
void CFrmExtScan::PlainChannelClicked(int input)
{
    if (Updating)
        return;
    BoardSettings &s = App().Shown();
    QCheckBox *pBox = input == 6 ? ChkAD6 : ChkAD7;
    // A calibration scan always scans both: the board subtracts channel 7
    // and the driver includes channel 6 with it.
    if (s.ExCalScan == 1 && !pBox->isChecked())
        pBox->setChecked(true);
    (input == 6 ? s.ExAD6 : s.ExAD7) = pBox->isChecked() ? 1 : 0;
}

void CFrmExtScan::CalScanClicked(bool bTicked)
{
    BoardSettings &s = App().Shown();
    IMainView *pMain = MainView();
    if (bTicked) {
        SetByProgram(chkSubChan0CalScan, false);
        SetByProgram(ChkThermo, false);
        // Has to follow the two calls above: unticking another mode's box runs its handler, which
        // sets ExCalScan to 0 and would wipe out a mode stored earlier.
        s.ExCalScan = 1;
        SetByProgram(ChkAD7, true);
        SetByProgram(ChkAD6, true);
        if (pMain)
            pMain->SetCalibrationScan(true);
    } else {
        // Leaving the mode keeps channels 6 and 7 as they are selected; the operator can now
        // untick them.
        s.ExCalScan = 0;
        if (pMain)
            pMain->SetCalibrationScan(false);
    }
}

void CFrmExtScan::SubChan0CalScanClicked(bool bTicked)
{
    BoardSettings &s = App().Shown();
    if (bTicked) {
        SetByProgram(ChkCalScan, false);
        // Told directly as well, because SetByProgram does nothing when the calibration box is
        // already clear.
        if (IMainView *pMain = MainView())
            pMain->SetCalibrationScan(false);
        SetByProgram(ChkThermo, false);
        // Stored after the other modes' handlers, which set 0, and before sub-channel 0 is ticked.
        // Ticking it on an operator's click leads to UpdateGUI, which would find mode 0 and untick
        // this very box.
        s.ExCalScan = 2;
        SetByProgram(ChkAD0[0], true);
        SetByProgram(ChkAD1[0], true);
    } else {
        s.ExCalScan = 0;
    }
}

// Clears the other two modes first, since their handlers reset ExCalScan, then stores 3 and opens
// up the TCS buttons and the Fahrenheit box. Unticking reverses both.
void CFrmExtScan::ThermoClicked(bool bTicked)
{
    BoardSettings &s = App().Shown();
    if (bTicked) {
        SetByProgram(ChkCalScan, false);
        if (IMainView *pMain = MainView())
            pMain->SetCalibrationScan(false);
        SetByProgram(chkSubChan0CalScan, false);
        s.ExCalScan = 3;
        EnableThermoControls(true);
    } else {
        s.ExCalScan = 0;
        EnableThermoControls(false);
    }
}

void CFrmExtScan::ModeBoxClicked(QCheckBox *pBox, bool bTicked)
{
    // Read before the handler runs, as the handler may itself go through UpdateGUI, which changes
    // Updating.
    const bool bByOperator = !Updating;
    RunHandler(pBox, bTicked);
    // The title names the mode: the operator's choice shows at once.
    if (bByOperator)
        UpdateGUI();
}

void CFrmExtScan::ClearAllClicked()
{
    BoardSettings &s = App().Shown();
    // A negative start alone empties a range, so the ends can keep their old values.
    s.ExAD0Start = -1;
    s.ExAD1Start = -1;
    s.ExAD6 = 0;
    s.ExAD7 = 0;
    UpdateGUI();
}

void CFrmExtScan::EnableThermoControls(bool bOn)
{
    for (size_t n = 0; n < NUM_SUB_CHANS; ++n) {
        CmdAD0TCS[n]->setEnabled(bOn);
        cmdAD1TCS[n]->setEnabled(bOn);
    }
    ChkFaren->setEnabled(bOn);
}

// The settings window is made on first use, owned by this window and used again for each button.
// It is given its channel and sub-channel before Load is called. raise brings it forward when it
// was already open behind another window.
void CFrmExtScan::OpenThermoSetting(int ad, int sub)
{
    if (!m_pThermoSetting)
        m_pThermoSetting = new CFrmThermoSetting(this);
    m_pThermoSetting->AD = ad;
    m_pThermoSetting->TC = sub;
    m_pThermoSetting->Load();
    m_pThermoSetting->show();
    m_pThermoSetting->raise();
}

// Shows the shown board's latest delivery: the last scan's values, then the extremes, then the
// scan total. slot is read once and goes along with each output. Without a main window nothing is
// shown.
void CFrmExtScan::ShowExtendedScans()
{
    DemoState &app = App();
    IMainView *pMain = MainView();
    if (!pMain)
        return;
    IMainView &main = *pMain;
    const int slot = app.CurrentBoard;
    BoardSettings &s = app.Shown();
    SSCAN_OBJ &o = app.ShownObj();
    CScanPace &pace = ScanPace();

    // Each scan of a delivery overwrites the boxes of the one before: the
    // last scan's values are what stays shown.
    const std::vector<ExtColumn> columns = ExtendedColumns(s);
    const size_t perScan = columns.size();
    const size_t held = std::min(s.ExScanValues.size(), s.ExScanDigIn.size());
    // Guards the indexing below: a count of 0 would make the subtraction go wrong, and a count
    // larger than the buffers hold would read past them. With 2 columns and 5 scans, 10 entries
    // must be held; base is then 8 and the last scan is entries 8 and 9.
    if (s.ExScanCount > 0 && perScan > 0 && s.ExScanCount * perScan <= held) {
        const size_t base = (s.ExScanCount - 1) * perScan;
        for (size_t i = 0; i < perScan; ++i) {
            const ExtColumn &c = columns[i];
            const QString text = Volts(s.ExScanValues[base + i], slot);
            QLineEdit *pBox = c.Input == 0   ? TxtAD0[static_cast<size_t>(c.Sub)]
                              : c.Input == 1 ? TxtAD1[static_cast<size_t>(c.Sub)]
                              : c.Input == 6 ? TxtAD6
                                             : TxtAD7;
            pace.SetText(pBox, text, slot);
            // Sub-channels are numbered 16 * input + sub and plain channels 16 * input:
            // sub-channel 3 of input 1 is 19, channel 6 is 96 and channel 7 is 112.
            const int selected = c.Input <= 1 ? 16 * c.Input + c.Sub : 16 * c.Input;
            if (main.SelectedChannel() == selected)
                main.ShowReading(EReading::Volts, text, slot);
        }
        // Of the digital input words in the last scan, the one stored with its last column is
        // shown.
        s.ExDigIn = s.ExScanDigIn[base + perScan - 1];
        main.ShowReading(EReading::DigIn, QString::number(s.ExDigIn), slot);
    }

    double fMin = 0.0, fMax = 0.0, fEffBits = 0.0;
    if (Drv().Pub_GetExMinMaxEffBits(&o, &fMin, &fMax, &fEffBits)) {
        main.ShowReading(EReading::Min, Volts(fMin, slot), slot);
        main.ShowReading(EReading::Max, Volts(fMax, slot), slot);
        main.ShowReading(EReading::EffBits, QString::fromStdString(FormatNumber("0.0", fEffBits)), slot);
    } else {
        // When the driver has no extremes, all three readings are replaced, so that no older
        // numbers stay on view.
        for (EReading reading : {EReading::Min, EReading::Max, EReading::EffBits})
            main.ShowReading(reading, FAILED_EXTREMES, slot);
    }
    // With sub-channel 0 as offset the driver's extremes are of raw values;
    // the corrected ones of the selected sub-channel are the program's.
    if (s.ExCalScan == 2 && main.GetExScanSelChan()) {
        // Takes the channel number apart again: 19 gives sub-channel 3 and input 1.
        const size_t sub = main.SelectedChannel() & 15;
        const int channel = main.SelectedChannel() >> 4;
        // Sub-channel 0 is the offset itself and has no corrected extremes. The range must also
        // start at 0, so that the offset is part of the scan; otherwise the driver's values stay.
        if (sub > 0 && channel == 0 && s.ExAD0Start == 0) {
            main.ShowReading(EReading::Min, Volts(s.AD0SubMin[sub], slot), slot);
            main.ShowReading(EReading::Max, Volts(s.AD0SubMax[sub], slot), slot);
        } else if (sub > 0 && channel == 1 && s.ExAD1Start == 0) {
            main.ShowReading(EReading::Min, Volts(s.AD1SubMin[sub], slot), slot);
            main.ShowReading(EReading::Max, Volts(s.AD1SubMax[sub], slot), slot);
        }
    }
    main.ShowReading(EReading::ScansCompleted, QString::number(s.ExScansTotal), slot);
}

// Keeps the main window's extended-scan box in step when this window is closed rather than hidden.
void CFrmExtScan::closeEvent(QCloseEvent *pEvent)
{
    if (IMainView *pMain = MainView())
        pMain->UntickExtendedScan();
    QWidget::closeEvent(pEvent);
}

} // namespace demo
