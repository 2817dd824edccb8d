// vorla-sim: simulated Vorla boards on the command line.
#include "CliOptions.h"
#include "DemoSignals.h"
#include "SimBoard.h"

#include <csignal>
#include <cstdio>
#include <memory>
#include <pthread.h>
#include <vector>

int main(int argc, char** argv)
{
    sim::SCliOptions opt;
    std::string strError;
    if (!sim::ParseCli(argc, argv, opt, strError)) {
        std::fprintf(stderr, "vorla-sim: %s\n", strError.c_str());
        return 2;
    }
    if (opt.bHelp) {
        std::fputs(sim::CliUsage().c_str(), stdout);
        return 0;
    }
    if (opt.vBoards.empty()) opt.vBoards.push_back(sim::SBoardAddress{});

    // Block the stop signals before the network thread exists, so that only
    // sigwait below takes them.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    std::vector<std::unique_ptr<sim::CSimBoard>> vBoards;
    for (const sim::SBoardAddress& a : opt.vBoards) {
        auto p = std::make_unique<sim::CSimBoard>();
        if (opt.bDemoSignals) sim::ApplyDemoSignals(vBoards.size(), *p);
        sim::ApplyCli(opt, *p);
        if (opt.bVerbose)
            p->SetTraceSink([](const std::string& s) {
                std::fprintf(stdout, "%s\n", s.c_str());
                std::fflush(stdout);
            });
        if (!p->Start(a.strAddress, a.usPort)) {
            std::fprintf(stderr, "vorla-sim: %s\n", p->StartError().c_str());
            return 1;
        }
        if (opt.bUnreachable) p->SetUnreachable(true);
        std::fprintf(stdout, "vorla-sim: board listening on %s:%u\n", a.strAddress.c_str(), p->Port());
        vBoards.push_back(std::move(p));
    }
    std::fprintf(stdout, "vorla-sim: %zu board%s running; Ctrl+C stops\n", vBoards.size(),
                 vBoards.size() == 1 ? "" : "s");
    std::fflush(stdout);

    int nSig = 0;
    sigwait(&set, &nSig);
    std::fprintf(stdout, "vorla-sim: %s, stopping\n", nSig == SIGINT ? "interrupted" : "terminated");
    for (auto& p : vBoards) p->Stop();
    return 0;
}
