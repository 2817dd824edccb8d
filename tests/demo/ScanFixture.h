// Scans from the operator program against simulated boards with known
// signals: the test's folder is the program's current folder (where scan
// logs go), the data-collection method comes from the test's "Callback.cfg",
// and slots are connected at 1000 conversions per second.
#pragma once

#include "DemoFixture.h"

#include "app/DriverBinding.h"
#include "model/NumberFormat.h"
#include "windows/SimpleWindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace demotest {

// A data-collection method by the "Callback.cfg" that selects it.
struct SMethod {
    const char *szName;
    const char *szCfg; // nullptr: no file at all
    bool bCallback;
};

inline const SMethod METHOD_CALLBACK{"Callback", "", true};
inline const SMethod METHOD_EVENT_CALLBACK{"EvenThreadCallback", "EVENT_THREAD\r\n", true};
inline const SMethod METHOD_EVENT_TIMER{"EventThreadTimer", nullptr, false};
inline const SMethod METHOD_TIMER{"Timer", "NO_CALLBACK\r\n", false};

// Test names show the method, not the bytes of the record.
inline void PrintTo(const SMethod &method, std::ostream *pOs) { *pOs << method.szName; }

inline bool Has(const std::vector<std::string> &lines, const std::string &text)
{
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

inline size_t CountOf(const std::vector<std::string> &lines, const std::string &text)
{
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), text));
}

// A file's lines, each of which must end in CR LF.
inline std::vector<std::string> CrLfLines(const std::string &text, bool *pbAllEnded = nullptr)
{
    std::vector<std::string> lines;
    bool bAllEnded = true;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            lines.push_back(text.substr(pos));
            bAllEnded = false;
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    if (pbAllEnded)
        *pbAllEnded = bAllEnded;
    return lines;
}

inline std::string Nine(long n) { return demo::FormatNumber("000000000", static_cast<double>(n)); }

class CScanFixture : public CDemoFixture {
protected:
    void SetUp() override
    {
        CDemoFixture::SetUp();
        m_previousFolder = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(m_folder.string()));
    }

    void TearDown() override
    {
        CDemoFixture::TearDown();
        QDir::setCurrent(m_previousFolder);
    }

    void StartWith(const SMethod &method)
    {
        if (method.szCfg)
            WriteFile("Callback.cfg", method.szCfg);
        Start();
    }

    // Connects a slot (shown afterwards) and sets its rate.
    void ConnectSlot(int slot, const std::string &address, int nRate = 1000)
    {
        if (slot != demo::App().CurrentBoard)
            emit Main().CmbIPAddrEdit->activated(slot);
        ConnectShown(address);
        ASSERT_TRUE(WaitFor([&] { return Main().Connect->text() == "&Disconnect"; }));
        Main().ComboRate->setEditText(QString::number(nRate));
        QTest::mouseClick(Main().SndRateBtn, Qt::LeftButton);
        ASSERT_NEAR(demo::App().ShownObj().fRate, nRate, nRate * 0.01);
    }

    // A click where the operator clicks: a check box on its box, which is
    // all of it that takes clicks when its cell is wider than its caption.
    void Click(QAbstractButton *pButton)
    {
        if (qobject_cast<QCheckBox *>(pButton))
            QTest::mouseClick(pButton, Qt::LeftButton, {}, QPoint(6, pButton->height() / 2));
        else
            QTest::mouseClick(pButton, Qt::LeftButton);
    }

    void ChooseSingle(int chan)
    {
        Click(Main().OptSingleChan);
        Main().ChanSel->setEditText(QString::number(chan));
    }

    void ChooseMulti(int nChans, bool bCal)
    {
        Click(Main().OptMultiChan);
        Main().ComboScanArg->setEditText(QString::number(nChans));
        Main().CheckCalScan->setChecked(bCal);
    }

    void LogFile(bool bOn) { Main().CheckDoLogFile->setChecked(bOn); }

    bool Scanning() { return demo::App().ShownObj().bScanStopped == 0; }

    // "Stop Scan", then until the window is back in its idle state.
    bool StopScan(int nMs = 20000)
    {
        if (Main().BtnScan->text() != "Stop Scan")
            return false;
        Click(Main().BtnScan);
        return WaitFor([&] { return Main().BtnScan->text() == "Start Scan" && Main().CmbIPAddrEdit->isEnabled(); },
                       nMs);
    }

    // The texts logged after the board's "Vorla Recorded ..." labels.
    std::string Recorded(const char *szLabel)
    {
        const std::string prefix = std::string(szLabel) + "          ";
        for (const std::string &text : LogTexts())
            if (text.rfind(prefix, 0) == 0)
                return text.substr(prefix.size());
        return std::string();
    }

    std::vector<std::string> LogFileNames()
    {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(m_folder))
            if (entry.path().extension() == ".txt")
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    QString Text(QLineEdit *pBox) { return pBox->text(); }
    std::string Str(QLineEdit *pBox) { return pBox->text().toStdString(); }

    QString m_previousFolder;
};

} // namespace demotest
