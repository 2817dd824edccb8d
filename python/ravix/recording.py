"""Recordings of ``ravix scan`` in HDF5 files, read back as NumPy arrays.

A recording file holds one group per board ("host:port") with the datasets
``volts`` (rows x columns: the board's counts with their ``scale_factor``,
or float64 volts where a scan's values are no whole counts), ``digital``,
``scan``, ``time`` (int64 nanoseconds since 1970 by the board's clock),
``flags``, the ``gaps``, ``segments`` and ``arrivals`` tables, and the
settings and counters as attributes. ``volts`` is read as float64 volts
either way, exactly the driver's. Files of one rotation ("run-0001.h5",
"run-0002.h5", ...) are joined in their order, only those of one run (the
root attribute ``run_id``): a later run into the same names numbers on and
is never mixed in. A file missing in the middle of a run is an error naming
it, unless ``missing="skip"`` asks for the rest, and then the hole is a gap::

    rec = ravix.open_recording("scan-127.0.0.1-{seq}.h5")
    board = rec["127.0.0.1:23"]
    board.volts[:, 0], board.seconds(), board.attrs["rate"], board.gaps

Needs h5py (Debian: python3-h5py).
"""

import errno
import glob
import os
import re
import stat

import numpy as np

_SEQ = re.compile(r"^(?P<head>.*)-(?P<seq>\d{4,})(?P<ext>\.[^./]+)$")
_PER_FILE = ("rows_in_file", "first_row_time", "last_row_time")
# Stored when a file is closed; until then they hold zeros and an empty end.
_END = ("end_time", "first_row_time", "last_row_time", "points", "scans", "checksum_errors", "overflows",
        "ad_faults", "reconnects", "seconds_lost", "longest_gap_s", "rows_written", "rows_in_file")
_SIGNATURE = b"\x89HDF\r\n\x1a\n"
# Tables whose "row" counts within their file.
_TABLES = {
    "gaps": [("row", "<u8"), ("lost", "<i8"), ("resumed", "<i8")],
    "segments": [("row", "<u8"), ("scan", "<u8"), ("start", "<i8"), ("period", "<f8")],
    "arrivals": [("row", "<u8"), ("time", "<i8")],
}


def _volts(dataset):
    """float64 volts of a ``volts`` dataset: counts times their step are
    the driver's volts bit for bit."""
    raw = dataset[()]
    scale = dataset.attrs.get("scale_factor")
    if scale is None:
        return raw.astype(np.float64, copy=False)
    volts = raw.astype(np.float64) * np.float64(scale)
    offset = float(dataset.attrs.get("add_offset", 0.0))
    if offset != 0.0:
        volts += offset
    return volts


class BoardRecording:
    """One board's rows over every file of the recording."""

    def __init__(self, name):
        self.name = name
        self.attrs = {}
        self.columns = []
        self.files = []
        self._parts = {k: [] for k in ("volts", "digital", "scan", "time", "flags")}
        self._tables = {k: [] for k in _TABLES}
        self._rows = 0

    def _add(self, path, group):
        attrs = {k: _plain(v) for k, v in group.attrs.items() if k not in _PER_FILE}
        if not attrs.get("end_time", ""):
            # Not closed (still written, or its writer died): no counters.
            attrs = {k: v for k, v in attrs.items() if k not in _END}
        columns = list(attrs.get("columns", []))
        if self.attrs and columns != self.columns:
            raise ValueError("%s: board %s has the columns %s where the files before it have %s"
                             % (path, self.name, columns, self.columns))
        if not self.attrs:
            self.attrs = attrs
            self.columns = list(attrs.get("columns", []))
        else:
            # Counters and the end are those of the newest file; the start
            # and the settings those of the first.
            for k, v in attrs.items():
                if k not in ("start_time",):
                    self.attrs[k] = v
        for k in self._parts:
            self._parts[k].append(_volts(group[k]) if k == "volts" else group[k][()])
        for k in _TABLES:
            if k not in group:
                continue   # files before the time axis had segments and arrivals
            table = group[k][()]
            if len(table):
                table = table.copy()
                table["row"] += self._rows
                self._tables[k].append(table)
        self._rows += len(group["scan"])
        self._last_time = int(group["time"][-1]) if len(group["time"]) else getattr(self, "_last_time", None)
        self.files.append(path)

    def _hole(self, group):
        """A file of the run is missing before the group's file: its time is a gap."""
        last = getattr(self, "_last_time", None)
        if last is None or not len(group["time"]):
            return
        first = int(group["time"][0])
        self._tables["gaps"].append(np.array([(self._rows, last, first)], dtype=_TABLES["gaps"]))
        self._hole_seconds = getattr(self, "_hole_seconds", 0.0) + max(first - last, 0) / 1e9

    def _join(self):
        columns = max(len(self.columns), 1)
        for k, parts in self._parts.items():
            if k == "volts":
                joined = np.concatenate(parts) if parts else np.zeros((0, columns))
            else:
                joined = np.concatenate(parts) if parts else np.zeros(0)
            setattr(self, k, joined)
        for k, parts in self._tables.items():
            setattr(self, k, np.concatenate(parts) if parts else np.zeros(0, dtype=_TABLES[k]))
        if getattr(self, "_hole_seconds", 0.0) and "seconds_lost" in self.attrs:
            self.attrs["seconds_lost"] += self._hole_seconds
        del self._parts, self._tables

    def __len__(self):
        return self._rows

    def seconds(self):
        """Seconds of each row since the first row."""
        return (self.time - self.time[0]) / 1e9 if len(self.time) else np.zeros(0)

    def datetimes(self):
        """The rows' times as numpy.datetime64 in UTC."""
        return self.time.astype("datetime64[ns]")

    def __repr__(self):
        return "BoardRecording(%r, %d rows, columns %s, %d gaps)" % (self.name, len(self), self.columns, len(self.gaps))


class Recording(dict):
    """Board name -> :class:`BoardRecording`; ``files`` in their order, the
    ``run_id`` they share, and the ``missing`` files skipped."""

    def __init__(self, files, run_id=None, missing=()):
        super().__init__()
        self.files = files
        self.run_id = run_id
        self.missing = list(missing)


def _plain(value):
    if isinstance(value, bytes):
        return value.decode("utf-8", "replace")
    if isinstance(value, np.ndarray):
        return [_plain(v) for v in value.tolist()]
    if isinstance(value, np.generic):
        return value.item()
    return value


def _numbering(pattern):
    """The regular expression of a name with "{seq}", and the name of a number."""
    head, _, tail = pattern.partition("{seq}")
    regex = re.compile("^" + re.escape(head) + r"(?P<seq>\d{4,})" + re.escape(tail) + "$")
    return regex, lambda n: "%s%04d%s" % (head, n, tail)


def _rotation_files(path):
    """The files that ``path`` names, each with its number (None for a file
    of no rotation), oldest first; whether a single file was named; and the
    name with "{seq}" of the rotation (None for none)."""
    if isinstance(path, (list, tuple)):
        return [(os.fspath(p), None) for p in path], False, None
    path = os.fspath(path)
    if "{seq}" in path:
        pattern = path
    else:
        if not os.path.lexists(path):
            raise FileNotFoundError(errno.ENOENT, os.strerror(errno.ENOENT), path)
        m = _SEQ.match(path)
        if not m:
            return [(path, None)], True, None
        pattern = m.group("head") + "-{seq}" + m.group("ext")
    regex, _ = _numbering(pattern)
    found = []
    for p in glob.glob(glob.escape(pattern).replace(glob.escape("{seq}"), "[0-9]" * 4 + "*")):
        m = regex.match(p)
        if m:
            found.append((p, int(m.group("seq"))))
    if not found:
        raise FileNotFoundError(errno.ENOENT, "no recording files match", path)
    return sorted(found, key=lambda f: f[1]), "{seq}" not in path, pattern


def _kind(mode):
    for test, name in ((stat.S_ISFIFO, "a FIFO"), (stat.S_ISCHR, "a character device"),
                       (stat.S_ISBLK, "a block device"), (stat.S_ISSOCK, "a socket")):
        if test(mode):
            return name
    return "not a regular file"


def _superblock(path):
    """Whether the file is HDF5, and whether a writer's mark is on it.

    Opened without blocking (a FIFO under the name must not hang the
    reader) and only when it is a regular file."""
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | getattr(os, "O_CLOEXEC", 0) | getattr(os, "O_NOCTTY", 0))
    try:
        mode = os.fstat(fd).st_mode
        if stat.S_ISDIR(mode):
            raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), path)
        if not stat.S_ISREG(mode):
            raise OSError(errno.EINVAL, "not a regular file (%s)" % _kind(mode), path)
        size = os.fstat(fd).st_size
        at = 0
        # The superblock is at 0, 512, 1024, 2048, ...
        while at + 12 <= size:
            head = os.pread(fd, 12, at)
            if head[:8] == _SIGNATURE:
                return True, head[8] >= 2 and bool(head[11] & 0x05)
            at = 512 if at == 0 else at * 2
        return False, False
    finally:
        os.close(fd)


def _open(h5py, path):
    is_hdf5, marked = _superblock(path)
    if not is_hdf5:
        raise OSError(errno.EINVAL, "not an HDF5 file", path)
    try:
        return h5py.File(path, "r", swmr=marked)
    except OSError as plain:
        if not marked:
            raise OSError("%s: %s" % (path, plain)) from plain
        # Marked by its writer: one still writing opens in the
        # single-writer/multiple-reader mode; one that was killed may not.
        raise OSError("%s: %s (a file left open by a killed ravix opens after 'h5clear -s %s')"
                      % (path, plain, path)) from plain


def _run_id(f):
    value = f.attrs.get("run_id")
    return _plain(value) if value is not None else None


def open_recording(path, missing="error"):
    """Every board's rows of a recording as NumPy arrays.

    ``path`` is a file, a file of a rotation ("run-0003.h5": the files of
    its run are read), a name with ``{seq}`` (the newest run under it), or
    a list of files in order. Files still being written are read as far as
    they were flushed. A file missing between two of the run's files
    raises FileNotFoundError naming it; with ``missing="skip"`` the rest is
    read, the missing files are in ``Recording.missing`` and their time is
    a gap of each board."""
    if missing not in ("error", "skip"):
        raise ValueError("missing: 'error' or 'skip', not %r" % (missing,))
    try:
        import h5py
    except ImportError as e:
        raise ImportError("open_recording needs h5py (Debian: python3-h5py)") from e
    candidates, named, pattern = _rotation_files(path)
    target = os.fspath(path) if named else None
    opened = []   # (path, number, file), oldest first
    unreadable = {}
    try:
        for p, seq in candidates:
            try:
                opened.append((p, seq, _open(h5py, p)))
            except OSError as e:
                # Another file of the rotation that cannot be read is a hole
                # if it is one of the run's; the file named says why at once.
                if seq is None or p == target:
                    raise
                unreadable[seq] = e
        files, run_id, holes = _one_run(opened, path, target, pattern)
        for seq, name in holes:
            if missing == "error":
                why = unreadable.get(seq)
                if why is not None:
                    raise OSError("a file of the recording cannot be read: %s" % why)
                raise FileNotFoundError(errno.ENOENT, "a file of the recording is missing (open_recording(..., "
                                        "missing=\"skip\") reads the rest)", name)
        rec = Recording([p for p, _, _ in files], run_id, [name for _, name in holes])
        previous = None
        for p, seq, f in files:
            gap_before = previous is not None and seq is not None and seq > previous + 1
            for name, group in f.items():
                if not isinstance(group, h5py.Group) or "scan" not in group:
                    continue
                if name not in rec:
                    rec[name] = BoardRecording(name)
                elif gap_before:
                    rec[name]._hole(group)
                rec[name]._add(p, group)
            previous = seq
    finally:
        for _, _, f in opened:
            f.close()
    for board in rec.values():
        board._join()
    return rec


def _one_run(opened, path, target, pattern):
    """The files of one run in order, its identifier, and the holes in it
    as (number, name)."""
    if not opened:
        raise FileNotFoundError(errno.ENOENT, "no readable recording file", os.fspath(path))
    if pattern is None:
        return opened, _run_id(opened[0][2]), []   # a list, or a file of no rotation: as given
    # The file named, else the newest: its run is the one read.
    chosen = next((o for o in opened if o[0] == target), opened[-1])
    run_id = _run_id(chosen[2])
    files = [o for o in opened if _run_id(o[2]) == run_id]
    _, name_of = _numbering(pattern)
    holes = []
    for (_, a, _), (_, b, _) in zip(files, files[1:]):
        holes += [(n, name_of(n)) for n in range(a + 1, b)]
    return files, run_id, holes
