// "Configuration Dialog": the shown board's network settings and input range
// as the board reports them, edited and downloaded into the board.
#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace demo {

class IMainView;

class CCfgVorlaDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCfgVorlaDlg(IMainView *pMain);

    // Fills the boxes from the board's self-test text. False when the board
    // did not answer: the failure is in the main window's log and the
    // dialog is not to be shown.
    bool Load();
    // Checks the boxes, asks, sends the settings and closes the connection
    // through the main window's connect action, then closes.
    void DownloadClick();

    QLineEdit *MAC_Address, *IP_Address, *Subnet_Mask, *GateWay_IP, *DHCP_TimeOut;
    QComboBox *CmbADRange;
    QPushButton *DownloadBtn, *OKButton;

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;

private:
    // Shows the list entry and stores its range code in the board's scan record.
    void SelectRange(int index);

    IMainView *m_pMain;
    bool m_bDownloading = false;
};

} // namespace demo
