// frmGraphChanSet, "Select Channels To Plot": which traces the graph draws
// for the shown board and in which colour. Ticks and colours go into the
// board's settings at once; which entries can change depends on the scan
// the board is set up for.
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>

class QCheckBox;
class QPushButton;

namespace demo {

struct BoardSettings;

class CFrmGraphChanSet : public QWidget {
    Q_OBJECT
public:
    // A tool window of pParent, deleted when it closes.
    explicit CFrmGraphChanSet(QWidget *pParent = nullptr);

    // Reads the shown board: enables the entries its scan can draw, ticks
    // the shown traces and paints each colour button in its trace's colour.
    void Load();
    // "HIDE": every flag and colour from the controls, then closes.
    void OKClick();
    // The colour a button shows (red + 256 * green + 65536 * blue).
    static int32_t FaceColor(const QPushButton *pButton);

    std::array<QPushButton *, 16> cmdAD0Color{}, CmdAD1Color{};
    std::array<QCheckBox *, 16> ChkAD0Chan{}, ChkAD1Chan{};
    QPushButton *CmdAD6Color, *cmdAD7Color;
    QCheckBox *chkAD6Chan, *chkAD7chan;
    QPushButton *CmdOK, *cmdFocusSink;

private:
    // One trace's pair of controls.
    struct Entry {
        QCheckBox *pCheck;
        QPushButton *pColor;
        uint8_t Channel;
        uint8_t SubChannel;
    };
    std::array<Entry, 34> Entries() const;
    void EnableEntry(uint8_t channel, uint8_t subChannel, bool bOn);
    void ColorClick(const Entry &entry);
    void Ticked(const Entry &entry, bool bTicked);
    BoardSettings &Board() const;

    int m_slot = 0; // the board loaded
};

} // namespace demo
