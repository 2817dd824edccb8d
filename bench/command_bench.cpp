// Command round trip through the driver beside a raw request/reply on a
// plain socket to the same simulated board, in one run: what the driver's
// protocol (flush, frame, echo, reply, checksums) costs over the wire itself.
#include "ravix/ravix.h"
#include "sim/SimBoard.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {

struct SBoard {
    sim::CSimBoard board;
    SBoard() { board.Start("127.0.0.1", 0); }
};

SBoard& Board()
{
    static SBoard s;
    return s;
}

void BM_DriverPolledConversion(benchmark::State& state)
{
    auto pObj = std::make_unique<SSCAN_OBJ>();
    auto pVolts = std::make_unique<SSCAN_VOLTS_BUFF>();
    Pub_PtrTransfer(pVolts.get(), pObj.get());
    Pub_NoCallback(pObj.get());
    if (!Pub_OpenConnection(pObj.get(), "127.0.0.1", Board().board.Port())) {
        state.SkipWithError("no connection to the simulator");
        return;
    }
    double fVolts = 0;
    uint8_t bDigIn = 0;
    for (auto _ : state) {
        if (Pub_GetPolledConv(pObj.get(), &fVolts, &bDigIn) != OK) {
            state.SkipWithError("command failed");
            break;
        }
        benchmark::DoNotOptimize(fVolts);
    }
    Pub_CloseConnection(pObj.get());
    Board().board.WaitForDisconnect(2000);
    Pub_Exit();
}

// The same exchange by hand: the 3-byte frame out, echo and reply (8 bytes) in.
void BM_RawPolledConversion(benchmark::State& state)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(Board().board.Port());
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        state.SkipWithError("no connection to the simulator");
        close(fd);
        return;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const uint8_t frame[3] = {0x81, 0x03, 0x84};
    uint8_t reply[8];
    for (auto _ : state) {
        if (send(fd, frame, sizeof frame, MSG_NOSIGNAL) != 3) {
            state.SkipWithError("send failed");
            break;
        }
        std::size_t nGot = 0;
        while (nGot < sizeof reply) {
            const ssize_t n = recv(fd, reply + nGot, sizeof reply - nGot, 0);
            if (n <= 0) break;
            nGot += static_cast<std::size_t>(n);
        }
        if (nGot != sizeof reply) {
            state.SkipWithError("reply cut short");
            break;
        }
    }
    close(fd);
    Board().board.WaitForDisconnect(2000);
}

BENCHMARK(BM_RawPolledConversion)->UseRealTime();
BENCHMARK(BM_DriverPolledConversion)->UseRealTime();

}  // namespace
