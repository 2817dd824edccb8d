/*
 * Derives eight signal models and a digital-input schedule from the board number alone, then
 * passes them to a board through its setters, so the same number gives the same settings.
 */
#include "DemoSignals.h"

#include "Signal.h"

namespace sim {

namespace {

constexpr double DIGIN_STEP_SEC = 0.5;
constexpr int RAMP_STEP_COUNTS = 0x4000;   // about 9.8 mV per point on +-5 V

SSubSignal On(uint8_t bChannel, const SSignal& sig)
{
    SSubSignal s;
    s.bInput = bChannel;
    s.sig = sig;
    return s;
}

}  // namespace

SDemoSignals DemoSignals(std::size_t nBoard)
{
    // Settings repeat after eight boards: nBoard 9 gives f = 1, so channel 0 is a 1.5 V sine at 1
    // Hz.
    const double f = static_cast<double>(nBoard % 8);
    SDemoSignals d;
    d.vSignals = {
        On(0, SSignal::Sine(0.0, 1.0 + f / 2.0, (1.0 + f) / 2.0)),
        On(1, SSignal::Sine(0.5, 2.0, 1.0 + f)),
        On(2, SSignal::Ramp(MID_SCALE, RAMP_STEP_COUNTS * static_cast<int32_t>(1 + nBoard % 8))),
        On(3, SSignal::Volts(0.25 * (1.0 + f), 20.0)),
        On(4, SSignal::Volts(-0.5 * (1.0 + f), 200.0)),
        On(5, SSignal::Sine(0.0, 0.5, 10.0 + f)),
        On(6, SSignal::Sine(0.0, 3.0, 0.1 * (1.0 + f))),
        On(7, SSignal::Volts(2.5, 5.0)),
    };
    // One input high at a time, walking from input 0 to 7 and round again.
    d.bDigInInitial = 0x01;
    for (int nBit = 1; nBit < 8; ++nBit)
        d.vDigIn.push_back({DIGIN_STEP_SEC * nBit, static_cast<uint8_t>(1u << nBit)});
    // The last change comes at 3.5 s, so a 4 s period gives input 7 its half second before input 0
    // returns.
    d.fDigInRepeatSec = DIGIN_STEP_SEC * 8;
    return d;
}

void ApplyDemoSignals(std::size_t nBoard, CSimBoard& board)
{
    const SDemoSignals d = DemoSignals(nBoard);
    for (const SSubSignal& s : d.vSignals) board.SetSignal(s.bInput, s.sig);
    board.SetDigitalInputSchedule(d.bDigInInitial, d.vDigIn, d.fDigInRepeatSec);
}

}  // namespace sim
