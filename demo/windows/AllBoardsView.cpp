#include "windows/AllBoardsView.h"

#include "app/DemoApp.h"
#include "app/DriverEvents.h"
#include "windows/MainWindow.h"
#include "windows/SimpleWindows.h"

#include <QCheckBox>
#include <QRadioButton>

namespace demo {

void ShowDetailClicked(int slot, bool bTicked)
{
    DemoState &app = App();
    if (!app.pFrmMain || !app.pFrmViewAllVorlas || slot < 0 || slot >= NUM_SLOTS)
        return;
    CMainWindow &main = *app.pFrmMain;
    CFrmViewAllVorlas &all = *app.pFrmViewAllVorlas;
    HandlerGuard guard;
    if (!guard.Entered()) {
        // Another action waits on the driver: the click did not happen.
        all.m_pVorlaShowDetail[slot]->setChecked(!bTicked);
        return;
    }
    const bool bMulti = main.OptMultiChan->isChecked();
    if (!bTicked) {
        if (bMulti)
            app.pFrmScanData->hide();
        main.hide();
        return;
    }
    for (int i = 0; i < NUM_SLOTS; ++i)
        if (i != slot)
            all.m_pVorlaShowDetail[i]->setChecked(false);
    if (bMulti)
        app.pFrmScanData->show();
    // The main window's own switch ticks the boxes itself and has switched already.
    if (slot != app.CurrentBoard && !app.FlgBoardSwitch) {
        main.SaveBoardView();
        app.CurrentBoard = static_cast<int16_t>(slot);
        main.ShowBoardView();
    }
    main.show();
}

} // namespace demo
