// "TC Settings": the K and G factors and the thermocouple type of one
// sub-channel of AD0 or AD1, stored into the shown board's settings record.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace demo {

class CFrmThermoSetting : public QDialog {
    Q_OBJECT
public:
    explicit CFrmThermoSetting(QWidget *pParent = nullptr);

    int AD = 0; // 0 or 1: the channel whose sub-channel is edited
    int TC = 0; // the sub-channel, 0..15
    // Fills the boxes from the record for AD and TC; the caller sets them first.
    void Load();

    QLabel *lblTitle;
    QLineEdit *TxtK, *TxtG;
    QComboBox *CmbType;
    QPushButton *CmdOK, *CmdCancel;

private:
    void OkClicked();
};

} // namespace demo
