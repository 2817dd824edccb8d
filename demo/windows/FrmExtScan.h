// "EXTENDED SCAN": while the shown board does not scan, the sheet on which
// the operator ticks the sub-channels of AD0 and AD1 and the channels 6 and
// 7 of an extended scan and chooses its mode; while it scans, the sheet of
// the newest value of every selected input, its columns packed to the left.
// Every choice goes straight into the board's settings record.
#pragma once

#include <QWidget>

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace demo {

class CFrmThermoSetting;

class CFrmExtScan : public QWidget {
    Q_OBJECT
public:
    explicit CFrmExtScan(QWidget *pParent = nullptr);

    // Brings the window in line with the shown board's settings and scan
    // state: the selection sheet when it does not scan, else the value sheet.
    void UpdateGUI();
    // The values the scan data path has just read for the shown board.
    void ShowExtendedScans();
    // Records the column headings' places as laid out (once, at start-up),
    // so the selection sheet can be restored after the value sheet moved them.
    void SaveOrgX();

    // Controls, by their names.
    QLabel *LblADChannel;
    std::array<QLabel *, 8> LblADChan{};
    std::array<QLabel *, 16> LblSubChan{};
    std::array<QCheckBox *, 16> ChkAD0{}, ChkAD1{}, ChkAD2{}, Chk3{}, Chk4{}, Chk5{};
    std::array<QLineEdit *, 16> TxtAD0{}, TxtAD1{}, TxtAD2{}, TxtAD3{}, TxtAD4{}, TxtAD5{};
    QCheckBox *ChkAD6, *ChkAD7;
    QLineEdit *TxtAD6, *TxtAD7;
    std::array<QPushButton *, 16> CmdAD0TCS{}, cmdAD1TCS{};
    QCheckBox *ChkThermo, *chkSubChan0CalScan, *ChkCalScan, *ChkMuxInv, *ChkFaren;
    QPushButton *CmdClearALL, *CmdOK;
    QLabel *LblScanRate, *LblHz;
    QLineEdit *TxtScanRate;

    bool Updating = false;       // UpdateGUI is filling the controls
    std::array<int, 8> OrgX{};   // x of each column heading as laid out
    CFrmThermoSetting *m_pThermoSetting = nullptr;

protected:
    void closeEvent(QCloseEvent *pEvent) override;

private:
    void BuildControls();
    void SelectionLayout();
    void ValueLayout();
    // Ticks or unticks a box by program; its handler runs when that changes it.
    void SetByProgram(QCheckBox *pBox, bool bTicked);
    void RunHandler(QCheckBox *pBox, bool bTicked);
    void SubChannelClicked(int input, int n, bool bTicked);
    void PlainChannelClicked(int input);
    void CalScanClicked(bool bTicked);
    void SubChan0CalScanClicked(bool bTicked);
    void ThermoClicked(bool bTicked);
    void ModeBoxClicked(QCheckBox *pBox, bool bTicked);
    void ClearAllClicked();
    void EnableThermoControls(bool bOn);
    void OpenThermoSetting(int ad, int sub);
    void PlaceColumn(int column, int place);
    void FitWidthTo(int place);
};

} // namespace demo
