// The dialogs the main window opens for the shown board: network
// configuration and trigger setup.
#include "app/DemoApp.h"
#include "windows/MainWindow.h"
#include "windows/CfgVorlaDlg.h"
#include "windows/FrmTrigSetup.h"

namespace demo {

void CMainWindow::CfgVorlaClick()
{
    CCfgVorlaDlg dialog(this);
    if (dialog.Load())
        dialog.exec();
}

void CMainWindow::TrigScanSetupClick()
{
    CFrmTrigSetup dialog(App().Shown(), this);
    dialog.Load();
    dialog.exec();
}

} // namespace demo
