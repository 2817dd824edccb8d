// The real program on Qt's offscreen platform, against simulated boards: each
// test gets a folder of its own holding a copy of the driver (so its
// "Ravix.cfg" and "Callback.cfg" are the test's), answers its message boxes
// through the dialog seam and waits on conditions, never on the clock alone.
#pragma once

#include "app/DemoApp.h"
#include "windows/Program.h"
#include "app/Dialogs.h"
#include "windows/MainWindow.h"
#include "sim/SimBoard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace demotest {

// Answers message boxes from a queue and keeps every text shown.
class CTestDialogs : public demo::IDialogs {
public:
    demo::MsgAnswer MessageBox(QWidget *, const std::string &text, demo::MsgButtons buttons, demo::MsgIcon) override
    {
        m_vShown.push_back(text);
        if (!m_answers.empty()) {
            demo::MsgAnswer a = m_answers.front();
            m_answers.pop_front();
            return a;
        }
        return buttons == demo::MsgButtons::YesNo ? demo::MsgAnswer::No : demo::MsgAnswer::Ok;
    }
    std::optional<int32_t> ChooseColor(QWidget *, int32_t) override
    {
        if (m_colors.empty())
            return std::nullopt;
        auto c = m_colors.front();
        m_colors.pop_front();
        return c;
    }
    std::deque<demo::MsgAnswer> m_answers;
    std::deque<std::optional<int32_t>> m_colors;
    std::vector<std::string> m_vShown;
};

class CDemoFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = std::filesystem::temp_directory_path() /
                   ("ravix-demo-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        std::filesystem::copy_file(RAVIX_DRIVER_FILE, m_folder / "libravix.so");
        demo::SetDialogs(&m_dialogs);
    }

    void TearDown() override
    {
        if (m_bStarted && demo::App().bDriverLoaded)
            demo::CloseAllAndExit();
        demo::DestroyWindows();
        demo::SetDialogs(nullptr);
        std::filesystem::remove_all(m_folder);
    }

    void WriteFile(const std::string &name, const std::string &text)
    {
        std::ofstream(m_folder / name, std::ios::binary) << text;
    }

    std::string ReadFile(const std::string &name)
    {
        std::ifstream in(m_folder / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Starts a simulated board on an ephemeral port; all boards of a test
    // share the port the program is given, on their own loopback addresses.
    sim::CSimBoard &AddBoard(const std::string &address)
    {
        m_boards.push_back(std::make_unique<sim::CSimBoard>());
        sim::CSimBoard &board = *m_boards.back();
        const uint16_t usPort = m_boards.size() == 1 ? 0 : m_boards.front()->Port();
        EXPECT_TRUE(board.Start(address, usPort)) << board.StartError();
        return board;
    }

    void Start()
    {
        demo::DemoSetup setup;
        m_libraryPath = (m_folder / "libravix.so").string();
        setup.szLibrary = m_libraryPath.c_str();
        setup.nBoardPort = m_boards.empty() ? 23 : m_boards.front()->Port();
        ASSERT_TRUE(demo::StartProgram(setup));
        m_bStarted = true;
    }

    demo::CMainWindow &Main() { return *demo::App().pFrmMain; }

    template <class T = QWidget>
    T *Find(const char *szName)
    {
        T *p = Main().findChild<T *>(szName);
        EXPECT_NE(p, nullptr) << szName;
        return p;
    }

    std::vector<std::string> LogLines()
    {
        std::vector<std::string> lines;
        for (int i = 0; i < Main().EvtLogWnd->count(); ++i)
            lines.push_back(Main().EvtLogWnd->item(i)->text().toStdString());
        return lines;
    }

    // The log lines without their "HH:MM:SS " time.
    std::vector<std::string> LogTexts()
    {
        std::vector<std::string> texts;
        for (const std::string &line : LogLines())
            texts.push_back(line.size() > 9 ? line.substr(9) : line);
        return texts;
    }

    bool WaitFor(const std::function<bool()> &condition, int nMs = 10000)
    {
        return QTest::qWaitFor(condition, nMs);
    }

    // Types an address into the board list and connects the shown slot.
    void ConnectShown(const std::string &address)
    {
        Main().CmbIPAddrEdit->setEditText(QString::fromStdString(address));
        QTest::mouseClick(Main().Connect, Qt::LeftButton);
    }

    // Shows the slot and connects it to the address; true once connected.
    bool ConnectSlot(int slot, const std::string &address)
    {
        if (slot != demo::App().CurrentBoard)
            emit Main().CmbIPAddrEdit->activated(slot);
        ConnectShown(address);
        return WaitFor([&] { return Main().Connect->text() == "&Disconnect"; });
    }

    std::filesystem::path m_folder;
    std::string m_libraryPath;
    CTestDialogs m_dialogs;
    std::vector<std::unique_ptr<sim::CSimBoard>> m_boards;
    bool m_bStarted = false;
};

} // namespace demotest
