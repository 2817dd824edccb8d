// ravix-demo: the operator program for up to eight Vorla boards.
//   ravix-demo                 the program
//   ravix-demo --script FILE   the program, then the steps of FILE against its windows
//   ravix-demo --list-controls the controls a script can name, window by window
#include "app/DemoApp.h"
#include "windows/MainWindow.h"
#include "script/ControlList.h"
#include "script/ScriptRunner.h"

#include <QApplication>

#include <cstring>
#include <iostream>

int main(int argc, char *argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "--list-controls") == 0)
        return demo::ListControlsAndExit(argc, argv);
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
    if (!demo::StartProgram())
        return 1;
    if (steps) {
        // The script ends the program in order, with its status.
        auto exitProgram = [](int nStatus) {
            if (demo::App().bDriverLoaded)
                demo::CloseAllAndExit(nStatus);
            else
                QCoreApplication::exit(nStatus);
        };
        demo::StartScript(std::move(*steps), demo::App().pFrmMain, exitProgram);
    }
    const int nStatus = QApplication::exec();
    demo::DestroyWindows();
    return nStatus;
}
