// "Trigger Setup": the digital input and the edge a triggered scan of the
// shown board waits for.
#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;
class QRadioButton;

namespace demo {

struct BoardSettings;

class CFrmTrigSetup : public QDialog {
    Q_OBJECT
public:
    // Edits board's TrigInput and TrigEdge; nothing is stored before OK.
    explicit CFrmTrigSetup(BoardSettings &board, QWidget *pParent = nullptr);

    // Shows the stored input and edge; an input of 8 or more (only a settings
    // file can hold one) is reported and "0" offered instead.
    void Load();
    void OKClick();

    QComboBox *CmbDigitalInput;
    QRadioButton *OptUpEdge, *OptDownEdge;
    QPushButton *OKButton, *CancelButton;

private:
    BoardSettings &m_board;
};

} // namespace demo
