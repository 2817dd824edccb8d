#include "windows/FrmTrigSetup.h"

#include "app/Dialogs.h"
#include "model/BoardSettings.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace demo {

namespace {

// A rising edge is stored as 255, a falling one as 0.
constexpr uint8_t EDGE_UP = 255;
constexpr uint8_t EDGE_DOWN = 0;

} // namespace

CFrmTrigSetup::CFrmTrigSetup(BoardSettings &board, QWidget *pParent)
    : QDialog(pParent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_board(board)
{
    setObjectName("frmTrigSetup");
    setWindowTitle("Trigger Setup");
    auto *pGrid = new QGridLayout(this);
    CmbDigitalInput = new QComboBox(this);
    CmbDigitalInput->setObjectName("CmbDigitalInput");
    for (int i = 0; i < 8; ++i)
        CmbDigitalInput->addItem(QString::number(i));
    pGrid->addWidget(new QLabel("Digital Input", this), 0, 0);
    pGrid->addWidget(CmbDigitalInput, 0, 1);

    OptUpEdge = new QRadioButton("Up", this);
    OptUpEdge->setObjectName("OptUpEdge");
    OptDownEdge = new QRadioButton("Down", this);
    OptDownEdge->setObjectName("OptDownEdge");
    auto *pEdges = new QHBoxLayout;
    pEdges->addWidget(OptUpEdge);
    pEdges->addWidget(OptDownEdge);
    pGrid->addWidget(new QLabel("Edge :", this), 1, 0);
    pGrid->addLayout(pEdges, 1, 1);

    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    CancelButton = new QPushButton("Cancel", this);
    CancelButton->setObjectName("CancelButton");
    auto *pButtons = new QHBoxLayout;
    pButtons->addWidget(OKButton);
    pButtons->addWidget(CancelButton);
    pGrid->addLayout(pButtons, 2, 0, 1, 2);

    connect(OKButton, &QPushButton::clicked, this, [this] { OKClick(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    adjustSize();
    setFixedSize(sizeHint());
}

void CFrmTrigSetup::Load()
{
    if (m_board.TrigInput < 8) {
        CmbDigitalInput->setCurrentIndex(m_board.TrigInput);
    } else {
        Dialogs().MessageBox(this, "Invalid trigger input. Trigger input must be between 0 - 7", MsgButtons::Ok);
        CmbDigitalInput->setCurrentIndex(0);
    }
    if (m_board.TrigEdge != EDGE_DOWN)
        OptUpEdge->setChecked(true);
    else
        OptDownEdge->setChecked(true);
}

void CFrmTrigSetup::OKClick()
{
    m_board.TrigInput = static_cast<uint8_t>(CmbDigitalInput->currentIndex());
    m_board.TrigEdge = OptUpEdge->isChecked() ? EDGE_UP : EDGE_DOWN;
    accept();
}

} // namespace demo
