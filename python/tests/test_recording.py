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
    # Every file begins a segment that goes on with the board's clock; each
    # resumption begins one of its own, after the link came back.
    starts = [0]
    for p in rec.files[:-1]:
        with h5py.File(p, "r") as f:
            starts.append(starts[-1] + len(f[name]["scan"]))
    assert list(b.segments["row"]) == sorted(set(starts) | set(b.gaps["row"].tolist()))
    assert b.segments["row"][0] == 0 and np.all(np.diff(b.segments["row"].astype(np.int64)) > 0)
    bounds = list(b.segments["row"].astype(int)) + [len(b)]
    for k, seg in enumerate(b.segments):
        rows = np.arange(bounds[k], bounds[k + 1])
        expected = seg["start"] + _rounded((rows - int(seg["row"])) * seg["period"])
        np.testing.assert_array_equal(b.time[rows], expected)
        np.testing.assert_array_equal(b.scan[rows], seg["scan"] + (rows - int(seg["row"])))
    for row, resumed in zip(b.gaps["row"].astype(int), b.gaps["resumed"]):
        assert b.time[row] > resumed
    assert np.all(np.diff(b.time) > 0)
    assert len(b.arrivals) and b.arrivals["row"][0] == 0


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


# Each kind of scan: the tool's arguments, the package's, and whether the
# file keeps the counts (the driver's volts of averages and of a channel
# scan's calibration are no whole counts).
KINDS = [
    ("single", ["--chan", "0"], {"channel": 0}, "counts"),
    ("multi", ["--multi", "3"], {"channels": 3}, "counts"),
    ("extended", ["--ext", "ad0:0-2,ad7"], {"ad0": range(0, 3), "ad7": True}, "counts"),
    ("calibration", ["--multi", "3", "--cal"], {"channels": 3, "calibration": True}, "volts"),
    ("extended calibration", ["--ext", "ad0:1", "--ext-cal"], {"ad0": 1, "calibration": True}, "counts"),
    ("averaged", ["--chan", "0", "--avg", "4"], {"channel": 0, "average": 4}, "volts"),
]


def _rounded(x):
    """Nanoseconds rounded half away from zero, as the tool rounds them."""
    return np.floor(x + 0.5).astype(np.int64)


def _bits(a):
    return np.ascontiguousarray(a, dtype=np.float64).view(np.uint64)


@pytest.mark.parametrize("kind,cli_args,scan_args,form", KINDS, ids=[k[0] for k in KINDS])
def test_every_reader_gets_the_drivers_volts_bit_for_bit(sim, tmp_path, kind, cli_args, scan_args, form):
    xarray = pytest.importorskip("xarray", reason="python3-xarray is not installed")
    pytest.importorskip("h5netcdf", reason="python3-h5netcdf is not installed")
    netCDF4 = pytest.importorskip("netCDF4", reason="python3-netcdf4 is not installed")
    # Ramps that restart with every scan start: the tool's run and the
    # package's own scan afterwards see the same counts, scan by scan.
    board = sim("--signal", "0=ramp=0x7FF000,step=37", "--signal", "0.1=ramp=0x812345,step=-11",
                "--signal", "1=ramp=0x600000,step=1001", "--signal", "6=counts=0x8A0000",
                "--signal", "7=ramp=0x800100,step=3")
    name = "127.0.0.1:%d" % board.port
    # A single channel crosses the writer's chunks; the others take five conversions a point.
    scans = 1200 if "channel" in scan_args else 60
    path = tmp_path / "kind.h5"
    done = subprocess.run([_ravix(), "scan", name, "--rate", "1000", "--scans", str(scans), "--mode", "Timer",
                           "-o", str(path)] + cli_args, capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    with ravix.Board("127.0.0.1", board.port, mode="Timer") as b:
        driver = b.acquire(scans=scans, rate=1000, **scan_args)

    rec = ravix.open_recording(path)[name]
    with h5py.File(path, "r") as f:
        stored = f[name]["volts"]
        assert stored.attrs["form"] == form
        assert stored.dtype == (np.int32 if form == "counts" else np.float64)
        by_h5py = stored[()] * stored.attrs["scale_factor"] if form == "counts" else stored[()]
    ds = xarray.open_dataset(path, group=name, engine="h5netcdf")
    with netCDF4.Dataset(path) as nc:
        by_netcdf = np.ma.getdata(nc.groups[name].variables["volts"][:])
    assert driver.shape == rec.volts.shape == (scans, len(rec.columns))
    for what, volts in (("open_recording", rec.volts), ("h5py", by_h5py), ("xarray", ds.volts.values),
                        ("netCDF4", by_netcdf)):
        assert volts.dtype == np.float64, what
        np.testing.assert_array_equal(_bits(volts), _bits(driver), err_msg=what)
    assert list(ds.column.values) == rec.columns
    # The time coordinate: one scan period apart by the board's clock.
    np.testing.assert_array_equal(ds.time.values, rec.time.astype("datetime64[ns]"))
    period = 1e9 / rec.attrs["scan_rate"]
    assert len(rec.segments) == 1 and rec.segments["period"][0] == period
    np.testing.assert_array_equal(rec.time, rec.segments["start"][0] + _rounded(np.arange(scans) * period))
    np.testing.assert_array_equal(rec.scan, np.arange(1, scans + 1))
    ds.close()


def test_ncdump_lists_the_boards_group(sim, tmp_path):
    import shutil
    if not shutil.which("ncdump"):
        pytest.skip("ncdump is not installed (netcdf-bin)")
    board = sim()
    name = "127.0.0.1:%d" % board.port
    path = tmp_path / "listed.h5"
    done = subprocess.run([_ravix(), "scan", name, "--rate", "1000", "--chan", "0", "--scans", "100",
                           "-o", str(path)], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    listing = subprocess.run(["ncdump", "-h", str(path)], capture_output=True, text=True, timeout=60)
    assert listing.returncode == 0, listing.stderr
    for text in ("int volts(time, column)", "int64 time(time)", "volts:scale_factor", "string column(column)",
                 "gap_t gaps(gaps)", "segment_t segments(segments)", "arrival_t arrivals(arrivals)",
                 ':scan_rate = ', 'time:units = "nanoseconds since 1970-01-01T00:00:00Z"'):
        assert text in listing.stdout, text
