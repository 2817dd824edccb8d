// ravix-demo: the operator program for up to eight Vorla boards.
//   ravix-demo                 the program
//   ravix-demo --script FILE   the program, then the steps of FILE against its windows
//   ravix-demo --list-controls the controls a script can name, window by window
#include "app/DemoApp.h"
#include "app/StopSignals.h"
#include "windows/Program.h"
#include "windows/MainWindow.h"
#include "script/ControlList.h"
#include "script/ScriptRunner.h"
#include "script/ScriptedDialogs.h"

#include <QApplication>

#include <cstring>
#include <memory>
#include <vector>
#include <iostream>

namespace {

// ravix-demo --list-controls: starts the program without showing a window
// (Qt's offscreen platform, every message box printed to standard error and
// answered with its safe choice), lists, and ends it without saving its
// settings. The exit status: 0, or 1 when the program did not start.
int ListControlsAndExit(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    demo::CScriptedDialogs dialogs(std::cerr, [](const std::string &) {});
    demo::SetDialogs(&dialogs);
    int nStatus = 1;
    if (demo::StartProgram()) {
        demo::ListControls(std::cout, demo::MakeOnDemandWindows());
        // Nothing connected and nothing to keep: the settings file stays as it was.
        demo::ReleaseDriver();
        nStatus = 0;
    }
    demo::DestroyWindows();
    demo::SetDialogs(nullptr);
    return nStatus;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "--list-controls") == 0)
        return ListControlsAndExit(argc, argv);
    // Under --script nobody may be there to close a message box: from the
    // first line on, every box outside the script's steps is printed,
    // dismissed and counted as a failure, and the program then exits non-zero.
    int nFailuresOutside = 0;
    demo::CScriptedDialogs outsideSteps(std::cout, [&nFailuresOutside](const std::string &szReason) {
        std::cout << "FAIL (outside the script's steps): " << szReason << std::endl;
        ++nFailuresOutside;
    });
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--script") == 0)
            demo::SetDialogs(&outsideSteps);

    QApplication application(argc, argv);
    const char *szScript = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--script") == 0) {
            if (i + 1 == argc) {
                std::cerr << "ravix-demo: --script needs a FILE\n";
                return 2;
            }
            szScript = argv[++i];
        } else {
            std::cerr << "ravix-demo: unknown argument '" << argv[i] << "'\n"
                      << "usage: ravix-demo [--script FILE | --list-controls]\n";
            return 2;
        }
    }
    // A script that does not read or parse stops the program before it starts.
    std::optional<std::vector<demo::ScriptStep>> steps;
    if (szScript && !(steps = demo::LoadScript(szScript, std::cerr)))
        return 2;
    if (!demo::StartProgram()) {
        demo::SetDialogs(nullptr);
        return 1;
    }
    demo::InstallStopSignals([] { demo::CloseAllAndExit(0); });
    if (steps) {
        // The script hands the program to the operator, with Qt's dialogs,
        // when every step passed and it does not quit.
        demo::SetDialogs(nullptr);
        // The script ends the program in order, with its status; boxes on
        // the way out are outside its steps.
        auto exitProgram = [&outsideSteps](int nStatus) {
            demo::SetDialogs(&outsideSteps);
            if (demo::App().bDriverLoaded)
                demo::CloseAllAndExit(nStatus);
            else
                QCoreApplication::exit(nStatus);
        };
        demo::StartScript(std::move(*steps), demo::App().pFrmMain, exitProgram);
    }
    const int nStatus = QApplication::exec();
    demo::DestroyWindows();
    demo::SetDialogs(nullptr);
    return nStatus == 0 && nFailuresOutside > 0 ? 1 : nStatus;
}
