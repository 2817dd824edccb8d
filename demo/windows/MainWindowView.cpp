// What the other windows ask of the main window: its reading boxes at
// display pace, the scan options they follow, the trigger's arrival.
#include "windows/MainWindow.h"

#include "app/DemoApp.h"
#include "windows/ScanPace.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

namespace demo {

IMainView *MainView() { return App().pFrmMain; }

bool CMainWindow::MultiChannelChosen() const { return OptMultiChan->isChecked(); }

void CMainWindow::ShowReading(EReading reading, const QString &text, int slot)
{
    QLineEdit *pBox = nullptr;
    switch (reading) {
    case EReading::Volts: pBox = EditVoltage; break;
    case EReading::DigIn: pBox = EditDigin; break;
    case EReading::Min: pBox = MinReading; break;
    case EReading::Max: pBox = MaxReading; break;
    case EReading::EffBits: pBox = EffBitEdit; break;
    case EReading::ScansCompleted: pBox = txtScansCompleted; break;
    }
    ScanPace().SetText(pBox, text, slot);
}

void CMainWindow::SetCalibrationScan(bool bTicked) { CheckCalScan->setChecked(bTicked); }

void CMainWindow::UntickExtendedScan() { ChkExtScan->setChecked(false); }

void CMainWindow::UntickScanLog() { CheckDoLogFile->setChecked(false); }

void CMainWindow::ShowTriggered()
{
    PictTrigMsg->hide();
    AddLogWnd("TRIGGERED");
}

void CMainWindow::ShowWindow(bool bShown)
{
    if (bShown)
        show();
    else
        hide();
}

} // namespace demo
