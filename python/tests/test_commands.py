"""Every board command through the package against the simulator's known answers."""

import re
import threading
import time

import pytest

import ravix
from ravix import count_to_volts

SIGNAL_COUNT = 0x123456
CH1_COUNT = 0x900000


@pytest.fixture
def board(sim):
    """A connected board with known signals on channels 0 and 1, its simulator verbose."""
    s = sim("--verbose", "--signal", "0=counts=%d" % SIGNAL_COUNT, "--signal", "1=counts=%d" % CH1_COUNT,
            "--digin", "0x5A")
    with ravix.Board("127.0.0.1", s.port) as b:
        b.sim = s
        yield b


@pytest.mark.parametrize("wanted, achieved", [
    (100.0, 100.00789486),     # 19200 x 16 / 3072 with the board's clock correction
    (1000.0, 1000.7304658),     # 19200 x 16 / 307, the divider truncated
    (10.0, 10.000789486),
    (5.0, 10.000789486),       # clamped up to 10
    (2000.0, 1000.7304658),     # clamped down to 1000
])
def test_set_rate_returns_the_achieved_rate(board, wanted, achieved):
    assert board.set_rate(wanted) == pytest.approx(achieved, rel=1e-8)


def test_set_rate_on_old_firmware(sim):
    # Firmware before 11-14-2005 divides by one more than asked.
    with ravix.Board("127.0.0.1", sim("--firmware", "11-13-2005").port) as b:
        assert b.set_rate(1000.0) == pytest.approx(997.40, abs=0.005)


def test_read_converts_the_selected_channel(board):
    board.set_rate(100)
    volts, inputs = board.read()
    assert volts == count_to_volts(SIGNAL_COUNT, 0)
    assert inputs == 0x5A
    board.set_channel(1)
    assert board.read()[0] == count_to_volts(CH1_COUNT, 0)
    assert board.sim.wait_for_frames(0x8D, 1) == [[1]]


def test_input_range_is_the_boards_own_and_scales_volts(sim):
    with ravix.Board("127.0.0.1", sim("--range", "7", "--signal", "0=counts=%d" % SIGNAL_COUNT).port) as b:
        assert b.input_range == 7, "from the self-test report, before any rate command"
        assert b.read()[0] == count_to_volts(SIGNAL_COUNT, 7)
        b.set_rate(100)
        assert b.input_range == 7
        assert b.read()[0] == count_to_volts(SIGNAL_COUNT, 7)
        b.input_range = 3
        assert b.read()[0] == count_to_volts(SIGNAL_COUNT, 3)
        with pytest.raises(ValueError):
            b.input_range = 8
    with ravix.Board("127.0.0.1", sim().port) as b:
        assert b.input_range == 1, "a board on +-5 V by default, as its report's full scale of 5.0 says"
        b.set_rate(100)
        assert b.input_range == 1


def test_calibrations(board):
    board.set_rate(1000)
    assert board.offset_calibration() == count_to_volts(0x800003, 0)
    assert board.full_scale_calibration() == count_to_volts(0xFFFFF0, 0)


def test_masked_digital_outputs_keep_the_other_bits(board):
    board.set_digital_output(0xFF, mask=0x0F)
    board.set_digital_output(0x00, mask=0xF0)
    board.set_digital_output(0xA5)
    assert board.sim.wait_for_frames(0x8F, 3) == [[0x0F], [0x0F], [0xA5]]
    with pytest.raises(ValueError):
        board.set_digital_output(256)


def test_clock_difference_and_set_clock(sim):
    with ravix.Board("127.0.0.1", sim("--clock-offset", "-90").port) as b:
        assert 89 <= b.clock_difference() <= 91
        b.set_clock()
        assert -1 <= b.clock_difference() <= 1


def test_self_test_reports_and_firmware(board):
    text = board.self_test()
    assert "FIRMWARE VERSION 01-29-2008\n" in text and "Self test report\n" in text
    assert "Self test report 2\n" in board.self_test(second=True)
    assert board.firmware == "01-29-2008"
    assert board.has_second_self_test
    assert board.firmware_at_least(1, 29, 2008) and not board.firmware_at_least(1, 30, 2008)


def test_old_firmware_lacks_the_second_report_and_the_clock(sim):
    with ravix.Board("127.0.0.1", sim("--firmware", "11-13-2005").port) as b:
        assert b.firmware == "11-13-2005"
        assert not b.has_second_self_test
        with pytest.raises(ravix.RavixError) as err:
            b.clock_difference()
        assert err.value.code == 2 and err.value.command == "clock_difference"
        with pytest.raises(ravix.RavixError):
            b.self_test(second=True)


def test_pin_test(board, sim):
    board.test_pins()
    with ravix.Board("127.0.0.1", sim("--pin-fail").port) as failing:
        with pytest.raises(ravix.RavixError) as err:
            failing.test_pins()
    e = err.value
    assert (e.code, e.name, e.command, e.export) == (25, "IO_ERROR", "test_pins", "Pub_TestPins")
    assert e.address == failing.label and failing.label in str(e) and "IO_ERROR" in str(e)


def test_set_network_sends_the_settings_with_the_input_range(board):
    board.set_rate(100)
    board.input_range = 3
    board.set_network("10.1.2.3", "255.255.0.0", "10.1.0.1", 7)
    text = board.self_test()
    for line in ("IP addr. 10.1.2.3\n", "Net mask. 255.255.0.0\n", "Gateway IP. 10.1.0.1\n", "DHCP timeout. 7\n"):
        assert line in text
    assert board.sim.wait_for_frames(0x91, 1) == [[10, 1, 2, 3, 255, 255, 0, 0, 10, 1, 0, 1, 7, 3, 0, 0, 0]]
    with pytest.raises(ValueError):
        board.set_network("10.1.2", "255.255.0.0", "10.1.0.1", 7)


def test_error_log_records_text_and_switches(board):
    board.reset_error_log()
    assert board.error_records() == [] and board.error_log() == ""
    # The board logs every command it does not know.
    for _ in range(2):
        with pytest.raises(ravix.RavixError) as err:
            board.send_command(0x70)
        assert err.value.code == 10
    records = board.error_records()
    assert [(r[5], r[7]) for r in records] == [(0xFD, "Unknown command")] * 2
    # The text leaves the first record out.
    text = board.error_log()
    assert text.count("RUN_TIME_ERROR") == 1 and text.count("Unknown command") == 1
    board.disable_error_log()
    with pytest.raises(ravix.RavixError):
        board.send_command(0x70)
    assert len(board.error_records()) == 2
    board.enable_error_log()
    with pytest.raises(ravix.RavixError):
        board.send_command(0x70)
    assert len(board.error_records()) == 3


def test_raw_command_and_reply_stay_in_step(board):
    board.set_rate(100)
    board.send_command(0x81)
    reply = board.receive_response(5)
    assert reply[:4] == bytes([0x12, 0x34, 0x56, 0x5A])
    assert board.read() == (count_to_volts(SIGNAL_COUNT, 0), 0x5A)


def test_a_refused_command_names_code_board_and_command(sim):
    with ravix.Board("127.0.0.1", sim("--fault", "echo-status=9@0x8C").port) as b:
        with pytest.raises(ravix.RavixError) as err:
            b.set_rate(100)
        assert b.last_error == 9
        b.read()   # other commands still go through
    e = err.value
    assert (e.code, e.name, e.address, e.command, e.export) == (9, "CHECK_POWER", b.label, "set_rate", "Pub_SetRate")
    assert str(e) == "set_rate on board %s failed: 9 CHECK_POWER (Pub_SetRate)" % b.label


def test_a_board_that_drops_the_link_gives_not_connected(sim):
    with ravix.Board("127.0.0.1", sim("--fault", "close@0x81").port) as b:
        b.set_rate(100)
        with pytest.raises(ravix.RavixError) as err:
            b.read()
        assert err.value.code == 23 and err.value.name == "NOT_CONNECTED"
        assert b.last_error == 23
        with pytest.raises(ravix.RavixError) as again:
            b.set_rate(100)
        assert again.value.code == 23


def test_commands_only_from_the_thread_that_connected(board):
    caught = []

    def other():
        try:
            board.read()
        except RuntimeError as e:
            caught.append(str(e))

    t = threading.Thread(target=other)
    t.start()
    t.join()
    assert len(caught) == 1 and "belongs to thread" in caught[0]
    board.read()


def test_commands_need_a_connection():
    b = ravix.Board("127.0.0.1", 23)
    with pytest.raises(RuntimeError, match="not connected"):
        b.read()
    b.close()   # nothing to close


def test_scan_time_by_the_boards_clock(board):
    with board.scan(channel=0, rate=1000) as scan:
        scan.read(scans=500)
    start, stop, seconds = scan.times()
    assert 0.45 < seconds < 3.0
    for text in (start, stop):
        assert re.fullmatch(r"\d\d/\d\d/\d{4} \d\d:\d\d:\d\d", text), text


def _frames_received(sim):
    lines = [line.split() for line in sim.output().splitlines()]
    return [p for p in ([q[1:] if q and q[0].startswith("[") else q for q in lines]) if p and p[0] == "rx"]


def _after_a_read(board):
    """The frames the board reported once it has reported a read (0x81) now
    made: every frame before it is reported by then."""
    reads = sum(1 for f in _frames_received(board.sim) if f[1] == "81")
    board.read()
    deadline = time.monotonic() + 5
    while sum(1 for f in _frames_received(board.sim) if f[1] == "81") <= reads and time.monotonic() < deadline:
        time.sleep(0.01)
    return len(_frames_received(board.sim))


@pytest.mark.parametrize("kwargs, error, says", [
    ({"scans": 0, "channel": 0}, ValueError, "scans must be a whole number above 0"),
    ({"scans": -5, "channel": 0}, ValueError, "scans must be a whole number above 0"),
    ({"scans": 1.5, "channel": 0}, TypeError, "scans must be a whole number"),
    ({"scans": True, "channel": 0}, TypeError, "scans must be a whole number"),
    ({"scans": "10", "channel": 0}, TypeError, "scans must be a whole number"),
    ({"seconds": 0, "channel": 0}, ValueError, "seconds must be a finite number of seconds above 0"),
    ({"seconds": -1, "channel": 0}, ValueError, "seconds must be a finite number of seconds above 0"),
    ({"seconds": float("nan"), "channel": 0}, ValueError, "finite number of seconds above 0"),
    ({"seconds": float("inf"), "channel": 0}, ValueError, "finite number of seconds above 0"),
    ({"seconds": "1", "channel": 0}, TypeError, "seconds must be a number of seconds"),
    ({"seconds": 1e9, "channel": 0, "rate": 1000}, ValueError,
     r"acquire\(seconds=1000000000.0\) would need arrays of 8.2 TiB \(1000000000000 scans x 1 column\), more than"),
    ({"scans": 10 ** 12, "channels": 4}, ValueError, r"would need arrays of 32.7 TiB \(1000000000000 scans x 4 columns\)"),
    ({"seconds": 1e9, "ad0": range(0, 16), "rate": 1000}, ValueError, r"\(12500000000 scans x 16 columns\)"),
    ({"scans": 10, "channel": 0, "rate": float("nan")}, ValueError, "rate must be a finite number"),
    ({"scans": 10, "channel": 0, "rate": "100"}, TypeError, "rate must be a number"),
    ({"scans": 10, "channel": 0, "block": 0}, ValueError, "block"),
    ({"scans": 10, "channel": 8}, ValueError, "channel must be 0..7"),
    ({"scans": 10, "chanel": 0}, TypeError, "channel=n"),
    ({"scans": 10, "seconds": 1, "channel": 0}, TypeError, "seconds=S or scans=N"),
])
def test_acquire_checks_its_arguments_before_anything_is_sent(board, kwargs, error, says):
    before = _after_a_read(board)
    with pytest.raises(error, match=says):
        board.acquire(**kwargs)
    assert board.scanning is None
    assert _after_a_read(board) == before + 1, "only the read reached the board"


def test_scan_read_checks_its_arguments(board):
    with board.scan(channel=0, rate=1000) as scan:
        for kwargs, error in (({"scans": 0}, ValueError), ({"scans": 2.0}, TypeError),
                              ({"seconds": float("nan")}, ValueError), ({"seconds": 1e12}, ValueError)):
            with pytest.raises(error):
                scan.read(**kwargs)
        assert scan.read(scans=3).volts.shape == (3, 1)
