"""The examples of python/examples run as their usage lines say, against
boards with the signals of ./run.sh (vorla-sim --demo-signals): what they
print agrees with those signals, and each picture is a PNG file."""

import os
import pathlib
import re
import subprocess
import sys

import pytest

from mqtt_broker import Broker

EXAMPLES = pathlib.Path(__file__).resolve().parents[1] / "examples"
PNG_MAGIC = b"\x89PNG\r\n\x1a\n"


def _ravix():
    program = os.environ.get("RAVIX_CLI")
    if not program:
        pytest.skip("RAVIX_CLI is not set to the ravix program (CTest sets it)")
    return program


def example(name, *args, timeout=60):
    # No display: the examples draw into files.
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    return subprocess.run([sys.executable, str(EXAMPLES / name)] + [str(a) for a in args],
                          capture_output=True, text=True, timeout=timeout, env=env)


def ranges(text):
    """{"AD0": (min, max), ...} from the lines "  NAME from A to B V"."""
    return {m[1]: (float(m[2]), float(m[3])) for m in re.finditer(r"^\s+(\S+)\s+from (\S+) to (\S+) V", text, re.M)}


def test_acquire_and_plot(sim, tmp_path):
    board = sim("--demo-signals")
    picture = tmp_path / "acquire.png"
    done = example("acquire_plot.py", "127.0.0.1:%d" % board.port, "--seconds", "2", "--rate", "400", "-o", picture)
    assert done.returncode == 0, done.stderr
    assert "40 scans of AD0, AD1, AD6, AD7 at 20.0" in done.stdout, done.stdout
    got = ranges(done.stdout)
    # The first board's signals: AD0 a 1 V sine at 0.5 Hz (a whole period in
    # 2 s), AD1 a 2 V sine on 0.5 V, AD7 a 2.5 V reference.
    assert got["AD0"][0] < -0.9 and got["AD0"][1] > 0.9, got
    assert got["AD1"][0] < -1.0 and got["AD1"][1] > 2.0, got
    assert got["AD7"] == pytest.approx((2.5, 2.5), abs=1e-3), got
    assert picture.read_bytes().startswith(PNG_MAGIC)


def test_record_with_ravix_scan_and_plot_the_recording(sim, tmp_path):
    boards = sim("--demo-signals", boards=2)
    names = ["127.0.0.1:%d" % p for p in boards.ports]
    pattern = tmp_path / "rec-{addr}.h5"
    scan = subprocess.run([_ravix(), "scan", *names, "--rate", "400", "--multi", "4", "--scans", "40",
                           "-o", pattern], capture_output=True, text=True, timeout=60)
    assert scan.returncode == 0, scan.stderr
    picture = tmp_path / "recording.png"
    done = example("plot_recording.py", pattern, "-o", picture)
    assert done.returncode == 0, done.stderr
    for name in names:
        assert "%s: 40 rows, scans 1..40" % name in done.stdout, done.stdout
    # Per board its own levels: the second board's AD0 sine is 1.5 V.
    per_board = dict(re.findall(r"^(\S+): \d+ rows.*\n((?:\s+.*\n)+)", done.stdout, re.M))
    first, second = ranges(per_board[names[0]]), ranges(per_board[names[1]])
    assert first["ch7_V"] == pytest.approx((2.5, 2.5), abs=1e-3)
    assert max(abs(v) for v in second["ch0_V"]) > max(abs(v) for v in first["ch0_V"]), done.stdout
    assert picture.read_bytes().startswith(PNG_MAGIC)


def test_watch_a_board_live_from_the_broker(sim, tmp_path):
    broker = Broker(tmp_path)
    try:
        board = sim("--demo-signals")
        name = "127.0.0.1:%d" % board.port
        # The watch first, so that it sees the whole run; it ends with the board's scan.
        watch = subprocess.Popen([sys.executable, str(EXAMPLES / "watch_board.py"), "127.0.0.1:%d" % broker.port,
                                  "lab", name], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            first = watch.stdout.readline()   # once it is subscribed
            assert first.startswith("watching lab/%s/+" % name), first
            scan = subprocess.run([_ravix(), "scan", name, "--rate", "400", "--multi", "4", "--duration", "3",
                                   "--publish", "mqtt://127.0.0.1:%d/lab" % broker.port],
                                  capture_output=True, text=True, timeout=60)
            out, err = watch.communicate(timeout=30)
        finally:
            if watch.poll() is None:
                watch.kill()
        assert scan.returncode == 0, scan.stderr
        assert watch.returncode == 0, err
        scans = int(re.search(re.escape(name) + r": (\d+) scans", scan.stderr)[1])
        assert "multi scan of ch0_V, ch1_V, ch6_V, ch7_V at 20.0" in out, out
        assert re.search(r"^scan \d+, [\d.]+ rows/s: ch0_V [+-]", out, re.M), out
        assert out.rstrip().endswith("board %s: ended after %d rows" % (name, scans)), out
    finally:
        broker.stop()
