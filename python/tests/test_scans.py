"""Scans of known signals through the package, in each delivery mode
(RAVIX_TEST_MODE picks one): the volts, inputs and scan numbers in the
arrays, exact counts, triggers, statistics, stops and broken links."""

import math

import numpy as np
import pytest

import ravix
from ravix import count_to_volts

RAMP = 4096


def ramp_volts(start, first, n, step=1, range_code=0):
    counts = (start + step * np.arange(first, first + n)) & 0xFFFFFF
    return (counts - 0x800000).astype(np.float64) * ravix.volts_per_count(range_code)


@pytest.fixture
def ramp_board(sim, mode):
    """Channel 0 a ramp from RAMP, channel 3 a fixed count, inputs 0x21."""
    s = sim("--signal", "0=ramp=%d" % RAMP, "--signal", "3=counts=0x700000", "--digin", "0x21")
    with ravix.Board("127.0.0.1", s.port, mode=mode) as b:
        yield b


@pytest.mark.parametrize("scans", [1, 255, 256, 1000])
def test_single_channel_acquire_gives_exact_counts(ramp_board, scans):
    volts = ramp_board.acquire(scans=scans, channel=0, rate=1000)
    assert volts.shape == (scans, 1)
    np.testing.assert_array_equal(volts[:, 0], ramp_volts(RAMP, 0, scans))


def test_blocks_follow_each_other_without_gaps(ramp_board):
    with ramp_board.scan(channel=0, rate=1000, block=100) as scan:
        assert scan.columns == ["AD0"]
        blocks = [next(scan) for _ in range(4)]
    assert [len(b.scans) for b in blocks] == [100] * 4
    np.testing.assert_array_equal(np.concatenate([b.scans for b in blocks]), np.arange(400))
    np.testing.assert_array_equal(np.concatenate([b.scan_numbers for b in blocks]), np.arange(1, 401))
    np.testing.assert_array_equal(np.concatenate([b.volts for b in blocks])[:, 0], ramp_volts(RAMP, 0, 400))
    assert all((b.digital == 0x21).all() for b in blocks)


def test_a_stopped_scan_hands_out_what_the_stop_brought(ramp_board):
    scan = ramp_board.scan(channel=0, rate=1000, block=50)
    first = scan.read(scans=100)
    scan.stop()
    assert not scan.running and ramp_board.scanning is None
    rest = list(scan)
    tail = np.concatenate([first.volts[:, 0]] + [b.volts[:, 0] for b in rest])
    np.testing.assert_array_equal(tail, ramp_volts(RAMP, 0, len(tail)))
    assert sum(len(b.scans) for b in rest) == scan.scans_completed - 100


def test_seconds_at_the_scan_rate(ramp_board):
    volts = ramp_board.acquire(seconds=0.5, channel=3, rate=100)
    assert volts.shape == (50, 1)
    assert (volts == count_to_volts(0x700000, 0)).all()


def test_multi_channel_columns_are_the_inputs_in_order(sim, mode):
    s = sim("--signal", "0=ramp=1000", "--signal", "1=counts=0x900000", "--signal", "6=counts=0x600000",
            "--signal", "7=counts=0x810000", "--digin", "0x3C")
    with ravix.Board("127.0.0.1", s.port, mode=mode) as b:
        with b.scan(channels=3, rate=1000) as scan:
            assert scan.columns == ["AD0", "AD1", "AD6"]
            assert scan.scan_rate == pytest.approx(scan.rate / 15)
            blk = scan.read(scans=40)
        four = b.acquire(scans=5, channels=4, rate=1000)
    assert blk.volts.shape == blk.digital.shape == (40, 3)
    np.testing.assert_array_equal(blk.volts[:, 0], ramp_volts(1000, 0, 40))
    assert (blk.volts[:, 1] == count_to_volts(0x900000, 0)).all()
    assert (blk.volts[:, 2] == count_to_volts(0x600000, 0)).all()
    assert (blk.digital == 0x3C).all()
    np.testing.assert_array_equal(blk.scans, np.arange(40))
    assert (four[:, 3] == count_to_volts(0x810000, 0)).all()


def test_calibration_scan_subtracts_the_offset_channel(sim, mode):
    s = sim("--signal", "0=counts=0x900000", "--signal", "1=counts=0x880000", "--signal", "7=counts=0x800100")
    with ravix.Board("127.0.0.1", s.port, mode=mode) as b:
        with b.scan(channels=3, calibration=True, rate=1000) as scan:
            assert scan.columns == ["AD0", "AD1", "AD7"]
            volts = scan.read(scans=20).volts
    offset = count_to_volts(0x800100, 0)
    assert (volts[:, 0] == count_to_volts(0x900000, 0) - offset).all()
    assert (volts[:, 1] == count_to_volts(0x880000, 0) - offset).all()
    assert (volts[:, 2] == offset).all()


def test_extended_scan_columns_follow_the_table(sim, polled_mode):
    s = sim("--signal", "0=counts=0x800000", "--signal", "0.1=counts=0x810000", "--signal", "0.2=ramp=5000",
            "--signal", "1.14=counts=0x7F0000", "--signal", "1.15=counts=0x820000",
            "--signal", "6=counts=0x830000", "--signal", "7=counts=0x840000")
    with ravix.Board("127.0.0.1", s.port, mode=polled_mode) as b:
        with b.extended_scan(ad0=range(0, 3), ad1=(14, 15), ad6=True, ad7=True, rate=1000) as scan:
            assert scan.entries == [0x00, 0x01, 0x02, 0x1E, 0x1F, 0x60, 0x70]
            assert scan.columns == ["AD0.0", "AD0.1", "AD0.2", "AD1.14", "AD1.15", "AD6", "AD7"]
            blk = scan.read(scans=45)
            assert scan.statistics_entry == 0x70
            # 45 values of AD7: one block of 40 with no spread.
            assert scan.minimum == scan.maximum == count_to_volts(0x840000, 0)
            assert scan.effective_bits == 24.0
            scan.statistics_entry = 0x01
            scan.read(scans=2)
            assert scan.minimum == scan.maximum == count_to_volts(0x810000, 0)
    expect = [count_to_volts(c, 0) for c in (0x800000, 0x810000, 0, 0x7F0000, 0x820000, 0x830000, 0x840000)]
    assert blk.volts.shape == (45, 7)
    for col in (0, 1, 3, 4, 5, 6):
        assert (blk.volts[:, col] == expect[col]).all(), scan.columns[col]
    np.testing.assert_array_equal(blk.volts[:, 2], ramp_volts(5000, 0, 45))


def test_extended_calibration_subtracts_the_offset_input_in_counts(sim, polled_mode):
    s = sim("--signal", "0.2=counts=0x900000", "--signal", "6=counts=0x850000", "--signal", "7=counts=0x800200")
    with ravix.Board("127.0.0.1", s.port, mode=polled_mode) as b:
        volts = b.acquire(scans=10, ad0=2, calibration=True, rate=1000)
    assert volts.shape == (10, 3)
    assert (volts[:, 0] == count_to_volts(0x900000 - 0x200, 0)).all()
    assert (volts[:, 1] == count_to_volts(0x850000 - 0x200, 0)).all()
    assert (volts[:, 2] == count_to_volts(0x800200, 0)).all()


def test_extended_scans_need_a_polled_mode(sim):
    with ravix.Board("127.0.0.1", sim().port, mode="Callback") as b:
        with pytest.raises(RuntimeError, match="polled delivery mode"):
            b.extended_scan(ad0=range(4))


@pytest.mark.parametrize("edge, initial, later", [("rising", 0x00, 0x08), ("falling", 0x0F, 0x07)])
def test_triggered_scan_starts_at_the_edge(sim, mode, edge, initial, later):
    s = sim("--signal", "0=ramp=%d" % RAMP, "--digin", str(initial), "--digin-at", "0.5=%d" % later)
    with ravix.Board("127.0.0.1", s.port, mode=mode) as b:
        with b.scan(channel=0, rate=1000, trigger=(3, edge)) as scan:
            blk = scan.read(scans=20)
            rate = scan.rate
    # The inputs change with the first point converted 0.5 s after the start.
    first = math.ceil(0.5 * rate) - 1
    np.testing.assert_array_equal(blk.volts[:, 0], ramp_volts(RAMP, first, 20))
    assert (blk.digital == later).all()
    np.testing.assert_array_equal(blk.scans, np.arange(20))


def test_statistics_and_averaging(sim, mode):
    s = sim("--signal", "0=ramp=%d" % RAMP, "--signal", "3=counts=0x700000")
    with ravix.Board("127.0.0.1", s.port, mode=mode) as b:
        with b.scan(channel=3, rate=1000) as scan:
            scan.read(scans=100)
            v = count_to_volts(0x700000, 0)
            assert scan.minimum.tolist() == scan.maximum.tolist() == [v]
            assert scan.effective_bits.tolist() == [24.0]
            assert abs(scan.standard_deviation[0]) < 1e-12
            assert scan.scans_completed >= 100
            assert not (scan.checksum_error or scan.buffer_overflow or scan.ad_chip_corrupted)
            scan.reset_statistics()
            assert scan.minimum.tolist() == [10.1] and scan.maximum.tolist() == [-10.1]
        averaged = b.acquire(scans=50, channel=0, rate=1000, average=4)
    raw = ramp_volts(RAMP, 0, 50)
    # The ring starts as four copies of the first value.
    padded = np.concatenate([np.full(3, raw[0]), raw])
    np.testing.assert_allclose(averaged[:, 0], np.convolve(padded, np.full(4, 0.25), mode="valid"), rtol=0,
                               atol=1e-12)


def test_an_exception_in_the_block_stops_the_scan(ramp_board):
    with pytest.raises(KeyError):
        with ramp_board.scan(channel=0, rate=1000) as scan:
            next(scan)
            raise KeyError("inside")
    assert not scan.running and ramp_board.scanning is None
    # The board answers the next start.
    volts = ramp_board.acquire(scans=10, channel=0, rate=1000)
    np.testing.assert_array_equal(volts[:, 0], ramp_volts(RAMP, 0, 10))


def test_a_scan_that_loses_the_link_raises_not_connected(sim, mode):
    s = sim("--signal", "0=ramp=%d" % RAMP, "--fault", "close-after=300")
    with pytest.raises(ravix.RavixError) as err:
        with ravix.Board("127.0.0.1", s.port, mode=mode) as b:
            with b.scan(channel=0, rate=1000, block=100) as scan:
                for _ in scan:
                    pass
    assert err.value.code == 23 and err.value.command == "scan" and err.value.address == b.label
    assert not b.connected


def test_two_boards_scan_at_once(sim, mode):
    one = sim("--signal", "0=ramp=1000")
    two = sim("--signal", "0=ramp=90000", "--signal", "1=counts=0x810000")
    with ravix.Board("127.0.0.1", one.port, mode=mode) as a, ravix.Board("127.0.0.1", two.port, mode=mode) as b:
        with a.scan(channel=0, rate=1000, block=200) as sa, b.scan(channels=2, rate=1000, block=20) as sb:
            pairs = [(next(sa), next(sb)) for _ in range(3)]
    va = np.concatenate([p[0].volts for p in pairs])
    vb = np.concatenate([p[1].volts for p in pairs])
    np.testing.assert_array_equal(va[:, 0], ramp_volts(1000, 0, 600))
    np.testing.assert_array_equal(vb[:, 0], ramp_volts(90000, 0, 60))
    assert (vb[:, 1] == count_to_volts(0x810000, 0)).all()


def test_scan_arguments_are_checked(ramp_board):
    for kwargs in ({}, {"channel": 0, "channels": 2}, {"channel": 8}, {"channels": 5},
                   {"channels": 1, "calibration": True}, {"channel": 0, "trigger": (9, "rising")},
                   {"channel": 0, "trigger": (1, "up")}, {"channel": 0, "block": 0}, {"channel": 0, "timeout": 0}):
        with pytest.raises((TypeError, ValueError)):
            ramp_board.scan(**kwargs)
    assert ramp_board.scanning is None
    with ramp_board.scan(channel=0, rate=1000):
        with pytest.raises(RuntimeError, match="already scanning"):
            ramp_board.scan(channel=1)
