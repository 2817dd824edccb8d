/*
 * Edits the K, G and type settings of one thermocouple input of the shown board. TC and AD pick
 * the input and have to be set before Load(), which copies the stored values into the fields;
 * OkClicked() checks them and writes them back, while Cancel leaves the settings alone. Both
 * methods look up the board and the input afresh, so these must stay the same in between for the
 * values to return to where they came from.
 */
#include "windows/FrmThermoSetting.h"

#include "app/DemoApp.h"
#include "app/Dialogs.h"
#include "model/SettingsFile.h"
#include "model/Thermocouple.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace demo {

CFrmThermoSetting::CFrmThermoSetting(QWidget *pParent)
    : QDialog(pParent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName("frmThermoSetting");
    setWindowTitle("TC Settings");
    setModal(false);
    auto *pGrid = new QGridLayout(this);
    lblTitle = new QLabel(this);
    lblTitle->setObjectName("lblTitle");
    pGrid->addWidget(lblTitle, 0, 0, 1, 2);
    TxtK = new QLineEdit(this);
    TxtK->setObjectName("TxtK");
    TxtG = new QLineEdit(this);
    TxtG->setObjectName("TxtG");
    CmbType = new QComboBox(this);
    CmbType->setObjectName("CmbType");
    // A type can be typed as well as picked, and NoInsert keeps typed text from joining the list.
    CmbType->setEditable(true);
    CmbType->setInsertPolicy(QComboBox::NoInsert);
    CmbType->addItems({"E", "J", "K", "T", "S"});
    pGrid->addWidget(new QLabel("K", this), 1, 0);
    pGrid->addWidget(TxtK, 1, 1);
    pGrid->addWidget(new QLabel("G", this), 2, 0);
    pGrid->addWidget(TxtG, 2, 1);
    pGrid->addWidget(new QLabel("Type", this), 3, 0);
    pGrid->addWidget(CmbType, 3, 1);
    CmdOK = new QPushButton("OK", this);
    CmdOK->setObjectName("CmdOK");
    CmdCancel = new QPushButton("Cancel", this);
    CmdCancel->setObjectName("CmdCancel");
    pGrid->addWidget(CmdOK, 4, 0);
    pGrid->addWidget(CmdCancel, 4, 1);
    // OK does not go straight to accept(), so that refused input keeps the dialog open.
    connect(CmdOK, &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    adjustSize();
    setFixedSize(sizeHint());
}

void CFrmThermoSetting::Load()
{
    const BoardSettings &s = App().Shown();
    // The remainder keeps the index below NUM_SUB_CHANS, while the title shows TC itself. For AD,
    // anything other than 0 counts as 1.
    const size_t n = static_cast<size_t>(TC) % NUM_SUB_CHANS;
    lblTitle->setText(QString("Settings for TC %1 on  AD%2").arg(TC).arg(AD == 0 ? 0 : 1));
    const double k = AD == 0 ? s.AD0ThermK[n] : s.AD1ThermK[n];
    const double g = AD == 0 ? s.AD0ThermG[n] : s.AD1ThermG[n];
    TxtK->setText(QString::fromStdString(FormatShortestDouble(k)));
    TxtG->setText(QString::fromStdString(FormatShortestDouble(g)));
    CmbType->setEditText(QString::fromStdString(AD == 0 ? s.AD0ThermType[n] : s.AD1ThermType[n]));
}

void CFrmThermoSetting::OkClicked()
{
    const std::string kText = TxtK->text().toStdString();
    const std::string gText = TxtG->text().toStdString();
    // An error returns before the settings are touched, so K, G and type change together or not at
    // all.
    if (const std::optional<std::string> error = ThermoSettingError(TC, kText, gText)) {
        Dialogs().MessageBox(this, *error, MsgButtons::Ok);
        return;
    }
    BoardSettings &s = App().Shown();
    // Uses the same index as Load(). A text that does not parse as a number would be stored as
    // 1.0.
    const size_t n = static_cast<size_t>(TC) % NUM_SUB_CHANS;
    (AD == 0 ? s.AD0ThermK : s.AD1ThermK)[n] = ParseStrictNumber(kText).value_or(1.0);
    (AD == 0 ? s.AD0ThermG : s.AD1ThermG)[n] = ParseStrictNumber(gText).value_or(1.0);
    (AD == 0 ? s.AD0ThermType : s.AD1ThermType)[n] = CmbType->currentText().toStdString();
    accept();
}

} // namespace demo
