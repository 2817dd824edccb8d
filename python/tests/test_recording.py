"""open_recording on what ravix scan wrote: a rotated set joined in order
with its gaps and attributes, a file whose writer was killed, two runs under
one name, a hole in a set, and what is no recording at all."""

import os
import signal
import subprocess
import time

import numpy as np
import pytest

import ravix

h5py = pytest.importorskip("h5py", reason="python3-h5py is not installed")


def _ravix():
    program = os.environ.get("RAVIX_CLI")
    if not program:
        pytest.skip("RAVIX_CLI is not set to the ravix program (CTest sets it)")
    return program


def test_rotated_set_with_gaps_joined_in_order(sim, tmp_path):
    board = sim("--fault", "close-after=900", "--signal", "0=ramp=0x800000,step=1000")
    name = "127.0.0.1:%d" % board.port
    pattern = str(tmp_path / "run-{seq}.h5")
    done = subprocess.run([_ravix(), "scan", name, "--rate", "1000", "--chan", "0", "--scans", "2000",
                           "--reconnect", "--rotate", "1s", "-o", pattern],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr

    rec = ravix.open_recording(pattern)
    assert len(rec.files) >= 2
    assert rec.files == sorted(rec.files)
    # Any one file of the rotation names the whole of it.
    assert ravix.open_recording(rec.files[-1]).files == rec.files
    b = rec[name]
    assert len(b) == 2000
    np.testing.assert_array_equal(b.scan, np.arange(1, 2001))
    assert b.volts.shape == (2000, 1)
    assert b.columns == ["ch0_V"]
    assert np.all(np.diff(b.time) >= 0)
    assert b.seconds()[-1] > 1.0
    # The ramp restarts with every scan start: after each gap it begins anew.
    assert list(b.gaps["row"]) == [900, 1800]
    assert np.all(b.gaps["lost"] < b.gaps["resumed"])
    for row in b.gaps["row"].astype(int):
        assert b.volts[row, 0] == pytest.approx(0.0, abs=1e-9)
        assert b.volts[row - 1, 0] > 0.5
    assert b.attrs["reconnects"] == 2
    assert b.attrs["rate_asked"] == 1000.0
    assert b.attrs["units"] == "V"
    assert b.attrs["scan_kind"] == "single"
    assert b.files == rec.files


def test_file_of_a_killed_writer_opens(sim, tmp_path):
    board = sim()
    name = "127.0.0.1:%d" % board.port
    path = tmp_path / "killed.h5"
    proc = subprocess.Popen([_ravix(), "scan", name, "--rate", "1000", "--chan", "0", "--duration", "60",
                             "-o", str(path)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 20
        rows = 0
        while rows < 1000 and time.monotonic() < deadline:
            time.sleep(0.1)
            try:
                rows = len(ravix.open_recording(path)[name])   # read while it is written
            except (OSError, KeyError):
                rows = 0
        assert rows >= 1000
    finally:
        proc.send_signal(signal.SIGKILL)
        proc.wait()
    b = ravix.open_recording(path)[name]
    assert len(b) >= rows
    np.testing.assert_array_equal(b.scan, np.arange(1, len(b) + 1))


def _scan(name, *args):
    done = subprocess.run([_ravix(), "scan", name, "--rate", "100"] + list(args),
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr


def test_two_runs_under_one_name_are_never_joined_and_a_hole_is_named(sim, tmp_path):
    board = sim()
    name = "127.0.0.1:%d" % board.port
    pattern = str(tmp_path / "run-{seq}.h5")
    _scan(name, "--chan", "0", "--duration", "4.5", "--rotate", "1s", "-o", pattern)
    _scan(name, "--multi", "2", "--duration", "1.5", "--rotate", "1s", "-o", pattern)

    first = ravix.open_recording(tmp_path / "run-0001.h5")
    newest = ravix.open_recording(pattern)
    assert first.run_id != newest.run_id
    assert not set(first.files) & set(newest.files)
    assert first.files == sorted(first.files)
    b = first[name]
    np.testing.assert_array_equal(b.scan, np.arange(1, len(b) + 1))
    assert b.volts.shape[1] == 1 and newest[name].volts.shape[1] == 2
    assert b.attrs["start_time"] < b.attrs["end_time"]
    assert len(b.gaps) == 0

    hole = first.files[2]
    os.remove(hole)
    with pytest.raises(FileNotFoundError) as e:
        ravix.open_recording(first.files[0])
    assert e.value.filename == hole
    with pytest.raises(FileNotFoundError):
        ravix.open_recording(hole)
    rest = ravix.open_recording(first.files[1], missing="skip")
    assert rest.missing == [hole]
    r = rest[name]
    assert len(r.gaps) == 1
    row = int(r.gaps["row"][0])
    assert r.scan[row] - r.scan[row - 1] > 1   # the rows of the missing file
    assert r.gaps["lost"][0] == r.time[row - 1] and r.gaps["resumed"][0] == r.time[row]
    assert r.attrs["seconds_lost"] >= (r.time[row] - r.time[row - 1]) / 1e9 - 1e-6


@pytest.mark.parametrize("make, error, says", [
    (None, FileNotFoundError, "No such file"),
    (lambda p: p.write_text("scan,volts\n"), OSError, "not an HDF5 file"),
    (lambda p: os.mkfifo(p), OSError, "not a regular file (a FIFO)"),
    (lambda p: p.mkdir(), IsADirectoryError, "Is a directory"),
])
def test_what_is_no_recording_says_so_at_once(tmp_path, make, error, says):
    path = tmp_path / "what.h5"
    if make:
        make(path)
    with pytest.raises(error) as e:
        ravix.open_recording(path)
    assert says in str(e.value)
    assert "h5clear" not in str(e.value)
