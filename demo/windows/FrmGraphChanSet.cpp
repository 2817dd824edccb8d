/*
 * Lets the operator choose which of 34 traces are drawn and in what colour: 16 each for channels 0
 * and 1, and one each for 6 and 7. Entries ties every check box and colour button to its channel
 * and sub-channel, and the other methods work through that table. Load has to run first, as it
 * fixes the board that all later reads and writes go to. Ticks and colours go into that board's
 * settings record at once; the HIDE button writes the whole sheet again and closes it.
 */
#include "windows/FrmGraphChanSet.h"
#include "windows/EscapeCloses.h"

#include "app/DemoApp.h"
#include "app/Dialogs.h"
#include "app/DriverEvents.h"
#include "windows/MainView.h"
#include "model/BoardSettings.h"
#include "windows/FrmGraph.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace demo {

namespace {

// Name of the dynamic property that holds a button's colour as a number, so that it need not be
// read back from the style sheet.
constexpr const char *FACE_COLOR = "faceColor";

// Returns a reference, so the same lookup serves reading and writing. Channels 6 and 7 have one
// flag each and ignore subChannel; any number other than 0, 1 or 6 lands on channel 7, so callers
// must pass only real channels.
uint8_t &ShowFlagOf(BoardSettings &s, uint8_t channel, uint8_t subChannel)
{
    switch (channel) {
    case 0:
        return s.AD0ChanShow[subChannel];
    case 1:
        return s.AD1ChanShow[subChannel];
    case 6:
        return s.AD6ChanShow;
    default:
        return s.AD7ChanShow;
    }
}

// Has to map channels exactly as ShowFlagOf does, or a trace's tick and colour would belong to
// different inputs.
int32_t &ColorOf(BoardSettings &s, uint8_t channel, uint8_t subChannel)
{
    switch (channel) {
    case 0:
        return s.AD0ChanClr[subChannel];
    case 1:
        return s.AD1ChanClr[subChannel];
    case 6:
        return s.AD6ChanClr;
    default:
        return s.AD7ChanClr;
    }
}

// Sets the stored number and the visible colour together; FaceColor reads only the number. The
// value 255 is stored as it is and shown as #ff0000.
void SetFace(QPushButton *pButton, int32_t lColor)
{
    pButton->setProperty(FACE_COLOR, lColor);
    pButton->setStyleSheet(QString("background-color: %1").arg(GraphColor(lColor).name()));
}

QPushButton *ColorButton(QWidget *pParent, const QString &name)
{
    auto *pButton = new QPushButton(pParent);
    pButton->setObjectName(name);
    pButton->setFixedSize(18, 14);
    return pButton;
}

QCheckBox *Check(QWidget *pParent, const QString &name)
{
    auto *pCheck = new QCheckBox(pParent);
    pCheck->setObjectName(name);
    return pCheck;
}

// Both ends count, so 2 to 5 accepts four sub-channels. A negative start accepts none, whatever
// the end is.
bool InRange(int n, int32_t start, int32_t end) { return start >= 0 && n >= start && n <= end; }

} // namespace

CFrmGraphChanSet::CFrmGraphChanSet(QWidget *pParent)
    : QWidget(pParent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint)
{
    setObjectName("frmGraphChanSet");
    setWindowTitle("Select Channels To Plot");
    new CEscapeCloses(this);
    // Closing destroys the window, so whoever keeps a pointer to it needs one that turns null by
    // itself, as the graph window's QPointer does.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *pGrid = new QGridLayout(this);
    pGrid->setVerticalSpacing(1);
    pGrid->addWidget(new QLabel("A/D CHANNELS", this), 0, 2, 1, 8, Qt::AlignHCenter);
    const char *headings[] = {"0", "1", "6", "7"};
    for (int c = 0; c < 4; ++c)
        pGrid->addWidget(new QLabel(headings[c], this), 1, 2 + 2 * c, 1, 2, Qt::AlignHCenter);
    auto *pSide = new QVBoxLayout;
    for (const char *szLetter : {"S", "U", "B", "C", "H", "A", "N", "N", "E", "L"})
        pSide->addWidget(new QLabel(szLetter, this), 0, Qt::AlignHCenter);
    pGrid->addLayout(pSide, 2, 0, 16, 1, Qt::AlignVCenter);

    for (int n = 0; n < 16; ++n) {
        // The two rows above hold the headings, so sub-channel 15 stands in row 17 and the HIDE
        // button in row 18.
        const int row = 2 + n;
        pGrid->addWidget(new QLabel(QString::number(n), this), row, 1, Qt::AlignRight);
        cmdAD0Color[n] = ColorButton(this, QString("cmdAD0Color(%1)").arg(n));
        ChkAD0Chan[n] = Check(this, QString("ChkAD0Chan(%1)").arg(n));
        CmdAD1Color[n] = ColorButton(this, QString("CmdAD1Color(%1)").arg(n));
        ChkAD1Chan[n] = Check(this, QString("ChkAD1Chan(%1)").arg(n));
        pGrid->addWidget(cmdAD0Color[n], row, 2);
        pGrid->addWidget(ChkAD0Chan[n], row, 3);
        pGrid->addWidget(CmdAD1Color[n], row, 4);
        pGrid->addWidget(ChkAD1Chan[n], row, 5);
    }
    CmdAD6Color = ColorButton(this, "CmdAD6Color");
    chkAD6Chan = Check(this, "chkAD6Chan");
    cmdAD7Color = ColorButton(this, "cmdAD7Color");
    chkAD7chan = Check(this, "chkAD7chan");
    pGrid->addWidget(CmdAD6Color, 2, 6);
    pGrid->addWidget(chkAD6Chan, 2, 7);
    pGrid->addWidget(cmdAD7Color, 2, 8);
    pGrid->addWidget(chkAD7chan, 2, 9);

    CmdOK = new QPushButton("HIDE", this);
    CmdOK->setObjectName("CmdOK");
    pGrid->addWidget(CmdOK, 18, 0, 1, 10, Qt::AlignHCenter);
    // Takes the focus after a colour was chosen; out of sight.
    cmdFocusSink = new QPushButton(this);
    cmdFocusSink->setObjectName("cmdFocusSink");
    cmdFocusSink->setGeometry(-100, -100, 10, 10);

    // Runs after all controls exist, since Entries copies their pointers. The handlers capture
    // each entry by value because the array is gone after the loop. They listen to clicked, which
    // setChecked does not emit, so filling the sheet in Load never runs Ticked.
    for (const Entry &entry : Entries()) {
        connect(entry.pCheck, &QCheckBox::clicked, this, [this, entry](bool bTicked) {
            HandlerGuard guard;
            if (guard.Entered())
                Ticked(entry, bTicked);
        });
        connect(entry.pColor, &QPushButton::clicked, this, [this, entry] {
            HandlerGuard guard;
            if (guard.Entered())
                ColorClick(entry);
        });
    }
    connect(CmdOK, &QPushButton::clicked, this, [this] {
        HandlerGuard guard;
        if (guard.Entered())
            OKClick();
    });
    adjustSize();
    setFixedSize(sizeHint());
}

// Positions 0 to 15 are channel 0, 16 to 31 channel 1, 32 is channel 6 and 33 channel 7. The table
// is built anew at each call and owns none of the controls.
std::array<CFrmGraphChanSet::Entry, 34> CFrmGraphChanSet::Entries() const
{
    std::array<Entry, 34> entries{};
    for (uint8_t n = 0; n < 16; ++n) {
        entries[n] = Entry{ChkAD0Chan[n], cmdAD0Color[n], 0, n};
        entries[16 + n] = Entry{ChkAD1Chan[n], CmdAD1Color[n], 1, n};
    }
    entries[32] = Entry{chkAD6Chan, CmdAD6Color, 6, 0};
    entries[33] = Entry{chkAD7chan, cmdAD7Color, 7, 0};
    return entries;
}

BoardSettings &CFrmGraphChanSet::Board() const { return App().Board(m_slot); }

// A button that never got a colour has no such property and yields 0, which is black.
int32_t CFrmGraphChanSet::FaceColor(const QPushButton *pButton) { return pButton->property(FACE_COLOR).toInt(); }

void CFrmGraphChanSet::EnableEntry(uint8_t channel, uint8_t subChannel, bool bOn)
{
    for (const Entry &entry : Entries()) {
        if (entry.Channel == channel && entry.SubChannel == subChannel) {
            entry.pCheck->setEnabled(bOn);
            entry.pColor->setEnabled(bOn);
        }
    }
}

// Sets m_slot before anything else, because Board() depends on it. The sheet then stays with that
// board even if another one is shown later.
void CFrmGraphChanSet::Load()
{
    DemoState &app = App();
    m_slot = app.CurrentBoard;
    const SSCAN_OBJ &o = app.ShownObj();
    const BoardSettings &s = Board();
    const IMainView *pMain = MainView();
    const uint8_t selChan = pMain ? pMain->SelectedChannel() : 0;
    const uint8_t type = o.bScanType;
    if (type == SCAN_SINGLE || type == SCAN_MULTI || type == SCAN_MULTI_CAL) {
        // Everything is switched off first, so the branches below only switch on what the scan
        // delivers. A single scan of a channel other than 0, 1, 6 or 7 leaves the whole sheet
        // disabled.
        for (const Entry &entry : Entries())
            EnableEntry(entry.Channel, entry.SubChannel, false);
        if (type == SCAN_SINGLE) {
            if (selChan == 0 || selChan == 1 || selChan == 6 || selChan == 7)
                EnableEntry(selChan, 0, true);
        } else {
            // The channel count decides which entries are open, and the calibrating kind puts
            // channel 7 last: a count of 3 opens 0, 1 and 7 there, and 0, 1 and 6 otherwise.
            const bool bCal = type == SCAN_MULTI_CAL;
            const int m = o.bSelChanOrNumOfChan;
            EnableEntry(0, 0, true);
            if (m == 2) {
                EnableEntry(bCal ? 7 : 1, 0, true);
            } else if (m == 3) {
                EnableEntry(1, 0, true);
                EnableEntry(bCal ? 7 : 6, 0, true);
            } else if (m != 1) {
                // Reached by any count other than 1, 2 or 3, and opens all four channels.
                EnableEntry(1, 0, true);
                EnableEntry(6, 0, true);
                EnableEntry(7, 0, true);
            }
        }
    } else {
        // Extended scans: the check boxes of the selection; the colour
        // buttons stay as they are.
        for (int n = 0; n < 16; ++n) {
            ChkAD0Chan[n]->setEnabled(InRange(n, s.ExAD0Start, s.ExAD0End));
            ChkAD1Chan[n]->setEnabled(InRange(n, s.ExAD1Start, s.ExAD1End));
        }
        chkAD6Chan->setEnabled(s.ExAD6 != 0);
        chkAD7chan->setEnabled(s.ExAD7 != 0);
    }
    BoardSettings &board = Board();
    // Disabled entries are filled too, because OKClick writes all of them back.
    for (const Entry &entry : Entries()) {
        entry.pCheck->setChecked(ShowFlagOf(board, entry.Channel, entry.SubChannel) != 0);
        SetFace(entry.pColor, ColorOf(board, entry.Channel, entry.SubChannel));
    }
}

void CFrmGraphChanSet::Ticked(const Entry &entry, bool bTicked)
{
    ShowFlagOf(Board(), entry.Channel, entry.SubChannel) = bTicked ? 1 : 0;
}

void CFrmGraphChanSet::ColorClick(const Entry &entry)
{
    const std::optional<int32_t> color = Dialogs().ChooseColor(this, FaceColor(entry.pColor));
    // Without a chosen colour both the button and the settings stay unchanged. A new one shows
    // from the next delivery on, since PlotPoints looks the colour up for each segment.
    if (color) {
        SetFace(entry.pColor, *color);
        ColorOf(Board(), entry.Channel, entry.SubChannel) = *color;
    }
    cmdFocusSink->setFocus();
}

// Writes all entries, enabled or not, over whatever the record holds by then. The window is
// deleted after close(), so that call has to stay last.
void CFrmGraphChanSet::OKClick()
{
    BoardSettings &board = Board();
    for (const Entry &entry : Entries()) {
        ShowFlagOf(board, entry.Channel, entry.SubChannel) = entry.pCheck->isChecked() ? 1 : 0;
        ColorOf(board, entry.Channel, entry.SubChannel) = FaceColor(entry.pColor);
    }
    close();
}

} // namespace demo
