/*
 * Builds four small fixed-size windows: channel readings, all boards, error flags and the about
 * box. They hold no scan logic: other code writes into their boxes through the member pointers,
 * indexed by channel or slot. The all-boards window reports ticks, hiding and closing through
 * callbacks that are set after construction, so each is tested before it is called.
 */
#include "windows/SimpleWindows.h"
#include "windows/EscapeCloses.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace demo {

namespace {

// The parent owns the box. The object name lets the box be found by name, and read-only still
// allows its text to be selected and copied.
QLineEdit *ReadOnlyBox(QWidget *pParent, const QString &name, int nWidth)
{
    auto *pBox = new QLineEdit(pParent);
    pBox->setObjectName(name);
    pBox->setReadOnly(true);
    pBox->setFixedWidth(nWidth);
    return pBox;
}

// Must come after all widgets are in the layout, because the size is taken from the layout's hint
// and then frozen.
void FixSize(QWidget *pWindow)
{
    pWindow->adjustSize();
    pWindow->setFixedSize(pWindow->sizeHint());
}

} // namespace

// The window flags leave a title bar without a close button.
CFrmScanData::CFrmScanData(QWidget *pParent) : QWidget(pParent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("frmScanData");
    setWindowTitle("Multi channel scan data");
    new CEscapeCloses(this);
    auto *pLayout = new QVBoxLayout(this);
    auto *pTitle = new QGroupBox("Scan Voltages", this);
    auto *pGrid = new QGridLayout(pTitle);
    // The array index is the channel row, the same number ShowDelivery uses: row 6 lands in the
    // box beside "CHAN 6 :".
    for (int i = 0; i < 8; ++i) {
        pGrid->addWidget(new QLabel(QString("CHAN %1 :").arg(i), pTitle), i, 0);
        m_pTxtScanVolts[i] = ReadOnlyBox(pTitle, QString("txtScanVolts%1").arg(i), 120);
        pGrid->addWidget(m_pTxtScanVolts[i], i, 1);
    }
    pLayout->addWidget(pTitle);
    auto *pRate = new QHBoxLayout;
    pRate->addWidget(new QLabel("Scan rate :", this));
    m_pTxtActualScanRate = ReadOnlyBox(this, "txtActualScanRate", 90);
    pRate->addWidget(m_pTxtActualScanRate);
    pRate->addWidget(new QLabel("Hz", this));
    pLayout->addLayout(pRate);
    FixSize(this);
    m_pTxtActualScanRate->clear();
}

// Writes nine blanks straight into the boxes, without waiting for a display tick.
void CFrmScanData::ClearScanDataWindow()
{
    for (QLineEdit *pBox : m_pTxtScanVolts)
        pBox->setText(QString(9, ' '));
}

void CFrmScanData::GreyUnusedRows(int nChannels)
{
    for (int i = 2; i <= 5; ++i)
        m_pTxtScanVolts[i]->setEnabled(nChannels <= 4);
}

CFrmViewAllVorlas::CFrmViewAllVorlas(QWidget *pParent) : QWidget(pParent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName("frmViewALLVorlas");
    setWindowTitle("View_All_Vorlas");
    auto *pGrid = new QGridLayout(this);
    const char *headings[] = {"", "  IP Address", "Chan 0", "Chan 1", "Chan 6", "Chan 7"};
    for (int c = 0; c < 6; ++c)
        pGrid->addWidget(new QLabel(headings[c], this), 0, c);
    // Grid row 0 holds the headings, so slot i sits in row i + 1: slot 0 is labelled 1 and its
    // boxes are in grid row 1. The names keep the index from 0, as in Vorla_Chan0(0).
    for (int i = 0; i < 8; ++i) {
        m_pVorlaShowDetail[i] = new QCheckBox(QString::number(i + 1), this);
        m_pVorlaShowDetail[i]->setObjectName(QString("Vorla_Show_Detail(%1)").arg(i));
        m_pVorlaID[i] = ReadOnlyBox(this, QString("Vorla_ID(%1)").arg(i), 150);
        m_pVorlaChan0[i] = ReadOnlyBox(this, QString("Vorla_Chan0(%1)").arg(i), 100);
        m_pVorlaChan1[i] = ReadOnlyBox(this, QString("Vorla_Chan1(%1)").arg(i), 100);
        m_pVorlaChan6[i] = ReadOnlyBox(this, QString("Vorla_Chan6(%1)").arg(i), 100);
        m_pVorlaChan7[i] = ReadOnlyBox(this, QString("Vorla_Chan7(%1)").arg(i), 100);
        // The order must match the headings above, as both are placed by the same column number.
        QWidget *row[] = {m_pVorlaShowDetail[i], m_pVorlaID[i], m_pVorlaChan0[i],
                          m_pVorlaChan1[i],      m_pVorlaChan6[i], m_pVorlaChan7[i]};
        for (int c = 0; c < 6; ++c)
            pGrid->addWidget(row[c], i + 1, c);
        // clicked comes only from the operator, unlike toggled, so code that sets the tick does
        // not call back into the handler. The slot number is captured by value because the loop
        // variable is gone by then.
        connect(m_pVorlaShowDetail[i], &QCheckBox::clicked, this, [this, i](bool bTicked) {
            if (m_onShowDetail)
                m_onShowDetail(i, bTicked);
        });
    }
    FixSize(this);
}

// With a callback set, the close is refused and the callback decides what happens, so the window
// is still there while it runs. Without one the window closes in the usual way.
void CFrmViewAllVorlas::closeEvent(QCloseEvent *pEvent)
{
    if (m_onClosed) {
        pEvent->ignore();
        m_onClosed();
        return;
    }
    QWidget::closeEvent(pEvent);
}

// Also reached when code hides the window, as the program's exit does, and not only when the
// operator does.
void CFrmViewAllVorlas::hideEvent(QHideEvent *pEvent)
{
    QWidget::hideEvent(pEvent);
    if (m_onHidden)
        m_onHidden();
}

CFrmError::CFrmError(QWidget *pParent)
    : QWidget(pParent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName("frmError");
    setWindowTitle("ERRORS");
    // The grey background is tied to the object name, so it applies to the window alone; renaming
    // the object would lose it.
    setStyleSheet("QWidget#frmError { background: #c0c0c0; } QCheckBox { color: red; }");
    auto *pLayout = new QVBoxLayout(this);
    m_pChkScanOverFlow = new QCheckBox("Buffer Overflow", this);
    m_pChkScanOverFlow->setObjectName("ChkScanOverFlow");
    m_pChkCheckSum = new QCheckBox("CheckSum Error", this);
    m_pChkCheckSum->setObjectName("ChkCheckSum");
    m_pChkADChip = new QCheckBox("DataMissing", this);
    m_pChkADChip->setObjectName("ChkADChip");
    for (QCheckBox *pBox : {m_pChkScanOverFlow, m_pChkCheckSum, m_pChkADChip}) {
        // The boxes only display the flags: a click changes nothing.
        pBox->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without focus the space bar cannot change a tick either.
        pBox->setFocusPolicy(Qt::NoFocus);
        pLayout->addWidget(pBox);
    }
    FixSize(this);
}

// All three boxes are set on each call, so a flag passed as false clears a tick left from before.
void CFrmError::ShowIndexErrors(bool bOverflow, bool bChecksum, bool bADChip)
{
    m_pChkScanOverFlow->setChecked(bOverflow);
    m_pChkCheckSum->setChecked(bChecksum);
    m_pChkADChip->setChecked(bADChip);
}

CFrmAbout::CFrmAbout(QWidget *pParent) : QDialog(pParent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName("frmAbout");
    setWindowTitle("About");
    auto *pLayout = new QVBoxLayout(this);
    auto *pTitle = new QLabel("Vorla Demo App\nVersion 01.29.2008", this);
    pTitle->setObjectName("lblTitle");
    pTitle->setAlignment(Qt::AlignCenter);
    pLayout->addWidget(pTitle);
    auto *pOk = new QPushButton("OK", this);
    pOk->setObjectName("Command1");
    // Accepting only hides the dialog; the same object can be shown again until DestroyWindows
    // deletes it.
    connect(pOk, &QPushButton::clicked, this, &QDialog::accept);
    pLayout->addWidget(pOk);
    FixSize(this);
}

} // namespace demo
