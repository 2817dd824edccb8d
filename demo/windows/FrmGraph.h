// frmGraph: the shown board's readings as a sweeping trace. The pen draws
// into a persistent image, one step per scan, erasing just ahead of itself;
// the window only shows that image, repainted at display pace. Scales and
// pen steps come from GraphScale; this class draws what they compute.
#pragma once

#include "windows/FrmGraphChanSet.h"
#include "model/GraphScale.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace demo {

// Colours are red + 256 * green + 65536 * blue, as the settings keep them.
QColor GraphColor(int32_t lColor);
// The colour that stands out on a background: its bitwise complement.
inline int32_t ComplementColor(int32_t lColor) { return lColor ^ 0xFFFFFF; }

class CFrmGraph : public QWidget {
    Q_OBJECT
public:
    explicit CFrmGraph(QWidget *pParent = nullptr);

    // Prepares the window for the shown board: its traces by scan kind,
    // fresh scales with the board's zoom steps and time base, a clear screen.
    void Init();
    // Draws what arrived for the slot since the last call: the new points of
    // a single-channel scan, the whole scans of a multi-channel delivery, the
    // extended scans held in the slot's settings record.
    void Plot(int slot);

    // The background kept in the settings (saved at exit); the window's own
    // background follows it when SetBackColor is given it.
    int32_t BkgGrphColor() const;
    void SetBkgGrphColor(int32_t lColor);
    // The window background: wipes the drawing.
    void SetBackColor(int32_t lColor);
    int32_t BackColor() const { return m_lBackColor; }
    int32_t GrphDivColor = COLOR_YELLOW; // the division dots

    const GraphScale &Scale() const { return m_scale; }
    const QImage &Image() const { return m_image; }
    CFrmGraphChanSet *ChanSetWindow() const { return m_pChanSet; }

    // The operator's actions, as their controls run them.
    void ZoomClick();
    void UnzoomClick();
    void AutoCenterClick();
    void ClearClick();
    void ColorClick();
    void ChanColorSettingsClick();

    // Left panel.
    QWidget *m_pLeftPanel;
    QLabel *LblUpperVolts, *lblCenterVolt, *LblLowerVolts;
    QLineEdit *txtGraphKeyLastEntered, *VoltsPerDiv;
    // Bottom panel.
    QWidget *m_pBottomPanel;
    QLabel *LblZoom, *LblScanPercFullScale, *LblGraphScanStatus, *LabelRate, *LabelChecksum;
    QLineEdit *SecPerDiv, *SecPerScrn, *txtGraphKeyEntry;
    QPushButton *BtnUnzoom, *BtnZoom, *BtnAutoCenter, *cmdChanColorSettings, *cmdColor, *BtnClear, *BtnClose;
    // The voltage readout under the pointer.
    QWidget *frmDispVoltTime;
    QLabel *lblVoltTime;
    QTimer *m_pRepaintTimer;

protected:
    void paintEvent(QPaintEvent *pEvent) override;
    void mousePressEvent(QMouseEvent *pEvent) override;
    void mouseReleaseEvent(QMouseEvent *pEvent) override;
    void showEvent(QShowEvent *pEvent) override;
    void hideEvent(QHideEvent *pEvent) override;
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;

private:
    void BuildControls();
    void ConnectSignals();
    GraphPanels Panels() const;
    void UpdateGraphDisplay();
    void ShowTimeBase();
    // Drawing into the image.
    void DrawScreen();
    void Dots(QPainter &painter, int x);
    void PlotPoints(int slot, int64_t nScans, uint8_t chan);
    void KeyEntered(const QString &text);
    void TimeBaseKeyUp(QKeyEvent *pEvent);
    // The image changed: it is shown at the next repaint tick, which runs
    // only then (an idle graph has no tick).
    void MarkDirty();

    GraphScale m_scale;
    QImage m_image;
    int32_t m_lBackColor = COLOR_RED;
    bool m_bDirty = false;
    QPointer<CFrmGraphChanSet> m_pChanSet;
};

} // namespace demo
