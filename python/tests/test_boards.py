"""Boards as objects: the registry's 64 boards, slots reused, threads,
modes, and the connection's own failures."""

import os
import socket
import subprocess
import sys
import textwrap
import threading
import time

import numpy as np
import pytest

import ravix
from ravix import count_to_volts


def test_sixty_four_boards_at_once_and_a_freed_slot_reused(sim):
    # In a process of its own: it fills the driver's registry.
    s = sim("--signal", "0=counts=0x812345", boards=64)
    script = textwrap.dedent("""
        import sys, ravix
        ports = [int(p) for p in sys.argv[1:]]
        boards = [ravix.Board("127.0.0.1", p) for p in ports]
        for b in boards:
            b.connect()
        assert all(b.read()[0] == ravix.count_to_volts(0x812345, 0) for b in boards)
        try:
            ravix.Board("127.0.0.1", ports[0]).connect()
        except RuntimeError as e:
            assert "at most 64 boards" in str(e), e
        else:
            raise AssertionError("a 65th board connected")
        boards[5].close()
        with ravix.Board("127.0.0.1", ports[5]) as again:
            assert again.read()[0] == ravix.count_to_volts(0x812345, 0)
        print("ok")
    """)
    run = subprocess.run([sys.executable, "-c", script] + [str(p) for p in s.ports], capture_output=True,
                         text=True, timeout=120)
    assert run.returncode == 0 and run.stdout.strip() == "ok", run.stderr


def test_more_boards_over_time_than_the_registry_holds(sim):
    s = sim("--signal", "0=counts=0x812345")
    for _ in range(70):
        with ravix.Board("127.0.0.1", s.port) as b:
            assert b.read()[0] == count_to_volts(0x812345, 0)


def test_modes_by_name():
    assert ravix.Board("127.0.0.1", mode="EventThread-Callback").mode == "EvenThread-Callback"
    assert ravix.Board("127.0.0.1", mode="EvenThread-Callback").mode == "EvenThread-Callback"
    assert set(ravix.MODES) == {"Timer", "Callback", "EventThread-Timer", "EvenThread-Callback"}
    with pytest.raises(ValueError, match="unknown delivery mode"):
        ravix.Board("127.0.0.1", mode="Polling")
    with pytest.raises(ValueError):
        ravix.Board("127.0.0.1", port=0)


def test_a_board_per_thread_scans_alongside(sim):
    one = sim("--signal", "0=ramp=100")
    two = sim("--signal", "0=ramp=7000")
    results = {}

    def worker():
        try:
            with ravix.Board("127.0.0.1", two.port, mode="EventThread-Timer") as b:
                results["two"] = b.acquire(scans=600, channel=0, rate=1000)
        except BaseException as e:   # reported below
            results["error"] = e

    t = threading.Thread(target=worker)
    with ravix.Board("127.0.0.1", one.port, mode="Timer") as a:
        t.start()
        here = a.acquire(scans=600, channel=0, rate=1000)
    t.join()
    assert "error" not in results, results.get("error")
    counts = np.arange(600)
    np.testing.assert_array_equal(here[:, 0], (counts + 100 - 0x800000) * ravix.volts_per_count(0))
    np.testing.assert_array_equal(results["two"][:, 0], (counts + 7000 - 0x800000) * ravix.volts_per_count(0))


def test_callback_modes_stay_on_the_thread_that_first_used_them(sim):
    s = sim()
    with ravix.Board("127.0.0.1", s.port, mode="Callback") as b:
        b.read()
    errors = []

    def other():
        try:
            ravix.Board("127.0.0.1", s.port, mode="Callback").connect()
        except RuntimeError as e:
            errors.append(str(e))

    t = threading.Thread(target=other)
    t.start()
    t.join()
    assert len(errors) == 1 and "thread that first used it" in errors[0]


def test_closing_stops_a_running_scan(sim):
    s = sim("--verbose", "--signal", "0=ramp=100")
    with ravix.Board("127.0.0.1", s.port) as b:
        scan = b.scan(channel=0, rate=1000)
        next(scan)
    assert not scan.running and not b.connected
    assert s.wait_for_frames(0x8A, 1) == [[]]
    with pytest.raises(RuntimeError, match="not connected"):
        b.read()
    with ravix.Board("127.0.0.1", s.port) as b:
        assert b.acquire(scans=5, channel=0, rate=1000).shape == (5, 1)


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def test_a_connection_that_cannot_be_made_says_why_at_once(sim):
    # Unresolvable, refused, and a board that takes no connection (its SYNs
    # dropped) within a short connect_timeout.
    unreachable = sim("--unreachable")
    cases = [
        (("no-such-board.invalid", 23, 10.0), "unresolved", "the address 'no-such-board.invalid' does not resolve"),
        (("127.0.0.1", _free_port(), 10.0), "refused", "connection refused (nothing listens on port "),
        (("127.0.0.1", unreachable.port, 0.3), "timeout",
         "no answer to a connection within 0.3 s (is the board switched on and reachable?)"),
    ]
    for (host, port, limit), reason, text in cases:
        board = ravix.Board(host, port, connect_timeout=limit)
        started = time.monotonic()
        with pytest.raises(ravix.RavixError) as err:
            board.connect()
        took = time.monotonic() - started
        e = err.value
        assert (e.code, e.name, e.command, e.export, e.reason) == (23, "NOT_CONNECTED", "connect",
                                                                   "Pub_OpenConnection", reason)
        assert str(e).startswith("connect on board %s:%d failed: 23 NOT_CONNECTED (Pub_OpenConnection): %s"
                                 % (host, port, text)), str(e)
        assert took < limit + 2.0, "not the driver's 24 s"
        assert not board.connected
    # The slots of the failed attempts were never taken.
    with ravix.Board("127.0.0.1", sim().port) as b:
        b.read()


@pytest.mark.parametrize("timeout", [0, -1, float("nan"), float("inf"), "10", True, None])
def test_connect_timeout_is_a_finite_number_of_seconds(timeout):
    with pytest.raises((TypeError, ValueError), match="connect_timeout"):
        ravix.Board("127.0.0.1", 23, connect_timeout=timeout)


@pytest.mark.slow
def test_a_board_that_takes_the_connection_and_never_answers(sim):
    # The driver waits for its self-test answer while it connects.
    board = ravix.Board("127.0.0.1", sim("--silent").port)
    with pytest.raises(ravix.RavixError) as err:
        board.connect()
    assert (err.value.code, err.value.reason) == (23, "no-answer")
    assert "the board took the connection but did not answer its self-test request" in str(err.value)
    assert not board.connected
