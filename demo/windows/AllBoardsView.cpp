#include "windows/AllBoardsView.h"

#include "app/DemoApp.h"
#include "app/DriverEvents.h"
#include "windows/MainView.h"
#include "windows/SimpleWindows.h"

#include <QCheckBox>
#include <QRadioButton>

namespace demo {

void ShowDetailClicked(int slot, bool bTicked)
{
    DemoState &app = App();
    IMainView *pMain = MainView();
    if (!pMain || !app.pFrmViewAllVorlas || slot < 0 || slot >= NUM_SLOTS)
        return;
    IMainView &main = *pMain;
    CFrmViewAllVorlas &all = *app.pFrmViewAllVorlas;
    HandlerGuard guard;
    if (!guard.Entered()) {
        // Another action waits on the driver: the click did not happen.
        all.m_pVorlaShowDetail[slot]->setChecked(!bTicked);
        return;
    }
    const bool bMulti = main.MultiChannelChosen();
    if (!bTicked) {
        if (bMulti)
            app.pFrmScanData->hide();
        main.ShowWindow(false);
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
    main.ShowWindow(true);
}

} // namespace demo
