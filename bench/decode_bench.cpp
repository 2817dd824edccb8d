// Decoding and statistics per delivered point: full deliveries of 255 points
// (single channel) or of whole scans (multi channel), trace off.
#include "scan/ScanDecoder.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

struct SRecords {
    SSCAN_VOLTS_BUFF volts{};
    SSCAN_OBJ obj{};
    SStatsState st{};
};

// n points with valid check values and a little noise on the counts.
std::vector<uint8_t> BoardPoints(uint32_t n)
{
    std::vector<uint8_t> out;
    uint8_t bSum = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t ulCount = 0x800000 + 1000 * (i % 4) + (i * 7919) % 13;
        const uint8_t p[4] = {static_cast<uint8_t>(i), static_cast<uint8_t>(ulCount >> 16),
                              static_cast<uint8_t>(ulCount >> 8), static_cast<uint8_t>(ulCount)};
        bSum = static_cast<uint8_t>(bSum + p[0] + p[1] + p[2] + p[3]);
        out.insert(out.end(), p, p + 4);
        out.push_back(bSum & 0x3F);
    }
    return out;
}

void RunDeliveries(benchmark::State& state, uint8_t bType, uint8_t bChanOrCount, uint32_t ulPoints)
{
    auto r = std::make_unique<SRecords>();
    ResetScanDataObj(r->obj, r->volts, bType, bChanOrCount, 8, 1000.0);
    r->st.RestartAverages();
    const std::vector<uint8_t> bytes = BoardPoints(ulPoints);
    for (auto _ : state) {
        r->obj.bRunningChkSum = 0;  // every delivery is the same stretch of stream
        ProcessRcvdScanData(r->obj, r->volts, r->st, bytes.data(), static_cast<uint32_t>(bytes.size()));
        benchmark::DoNotOptimize(r->obj.ulScansCompleted);
        benchmark::ClobberMemory();
    }
    if (r->obj.bChkSumError) state.SkipWithError("check values out of step");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * ulPoints);
}

void BM_DecodeSingleChannel(benchmark::State& state) { RunDeliveries(state, SINGLE_CHANNEL_SCAN, 0, 255); }
void BM_DecodeMultiChannel4(benchmark::State& state) { RunDeliveries(state, MULTI_CHANNEL_SCAN, 4, 252); }
void BM_DecodeOffsetChannel3(benchmark::State& state) { RunDeliveries(state, MULTI_CHANNEL_CALIB_SCAN, 3, 255); }

}  // namespace

BENCHMARK(BM_DecodeSingleChannel);
BENCHMARK(BM_DecodeMultiChannel4);
BENCHMARK(BM_DecodeOffsetChannel3);
