// The program's smaller windows: the multi-channel readings window, the
// all-boards overview, the scan error window and the About box, plus the
// graph and extended-scan windows as created at start-up.
#pragma once

#include <QDialog>
#include <QWidget>

#include <array>
#include <functional>

class QCheckBox;
class QLineEdit;
class QLabel;

namespace demo {

// "Multi channel scan data": the newest volts of rows 0..7 of a multi-channel scan.
class CFrmScanData : public QWidget {
    Q_OBJECT
public:
    explicit CFrmScanData(QWidget *pParent = nullptr);
    std::array<QLineEdit *, 8> m_pTxtScanVolts{};
    QLineEdit *m_pTxtActualScanRate = nullptr;
    // Nine blanks in every value box.
    void ClearScanDataWindow();
    // Boxes 2..5 are never filled; they are greyed when more than four channels scan.
    void GreyUnusedRows(int nChannels);
};

// "View_All_Vorlas": a row per board with its address and newest readings.
class CFrmViewAllVorlas : public QWidget {
    Q_OBJECT
public:
    explicit CFrmViewAllVorlas(QWidget *pParent = nullptr);
    std::array<QCheckBox *, 8> m_pVorlaShowDetail{};
    std::array<QLineEdit *, 8> m_pVorlaID{}, m_pVorlaChan0{}, m_pVorlaChan1{}, m_pVorlaChan6{}, m_pVorlaChan7{};
    // The board's box was clicked by the operator (not by the main window's switch).
    std::function<void(int slot, bool bTicked)> m_onShowDetail;
    std::function<void()> m_onHidden; // unticks the main window's menu entry
    std::function<void()> m_onClosed; // closing the overview by its title bar ends the program
    bool m_bSetByProgram = false;

protected:
    void closeEvent(QCloseEvent *pEvent) override;
    void hideEvent(QHideEvent *pEvent) override;
};

// "ERRORS": the three sticky scan error flags of a board.
class CFrmError : public QWidget {
    Q_OBJECT
public:
    explicit CFrmError(QWidget *pParent = nullptr);
    QCheckBox *m_pChkScanOverFlow = nullptr, *m_pChkCheckSum = nullptr, *m_pChkADChip = nullptr;
    void ShowIndexErrors(bool bOverflow, bool bChecksum, bool bADChip);
};

// "About": the program's title and version date.
class CFrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit CFrmAbout(QWidget *pParent = nullptr);
};

} // namespace demo
