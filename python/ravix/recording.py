"""Recordings of ``ravix scan`` in HDF5 files, read back as NumPy arrays.

A recording file holds one group per board ("host:port") with the datasets
``volts`` (rows x columns: the board's counts with their ``scale_factor``,
or float64 volts where a scan's values are no whole counts), ``digital``,
``scan``, ``time`` (int64 nanoseconds since 1970 by the board's clock),
``flags``, the ``gaps``, ``segments`` and ``arrivals`` tables, and the
settings and counters as attributes. ``volts`` is read as float64 volts
either way, exactly the driver's. Files of one rotation ("run-0001.h5",
"run-0002.h5", ...) are joined in their order::

    rec = ravix.open_recording("scan-127.0.0.1-{seq}.h5")
    board = rec["127.0.0.1:23"]
    board.volts[:, 0], board.seconds(), board.attrs["rate"], board.gaps

Needs h5py (Debian: python3-h5py).
"""

import glob
import os
import re

import numpy as np

_SEQ = re.compile(r"^(?P<head>.*)-(?P<seq>\d{4,})(?P<ext>\.[^./]+)$")
_PER_FILE = ("rows_in_file", "first_row_time", "last_row_time")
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
        self.files.append(path)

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
    """Board name -> :class:`BoardRecording`; ``files`` in their order."""

    def __init__(self, files):
        super().__init__()
        self.files = files


def _plain(value):
    if isinstance(value, bytes):
        return value.decode("utf-8", "replace")
    if isinstance(value, np.ndarray):
        return [_plain(v) for v in value.tolist()]
    if isinstance(value, np.generic):
        return value.item()
    return value


def _rotation_files(path):
    """The files of the rotation that ``path`` names, oldest first."""
    if isinstance(path, (list, tuple)):
        return [os.fspath(p) for p in path]
    path = os.fspath(path)
    if "{seq}" in path:
        pattern = glob.escape(path).replace(glob.escape("{seq}"), "[0-9]" * 4 + "*")
    else:
        m = _SEQ.match(path)
        if not m:
            return [path]
        pattern = glob.escape(m.group("head")) + "-" + "[0-9]" * 4 + "*" + glob.escape(m.group("ext"))
    found = [p for p in glob.glob(pattern) if _SEQ.match(p)]
    if not found:
        raise FileNotFoundError("no recording files match %s" % path)
    return sorted(found, key=lambda p: int(_SEQ.match(p).group("seq")))


def _open(h5py, path):
    try:
        return h5py.File(path, "r")
    except OSError as plain:
        # A file whose writer was killed still carries the writer's flag;
        # a reader in the single-writer/multiple-reader mode may open it.
        try:
            return h5py.File(path, "r", swmr=True)
        except OSError:
            raise OSError("%s: %s (a file left by a killed ravix opens after 'h5clear -s %s')"
                          % (path, plain, path)) from plain


def open_recording(path):
    """Every board's rows of a recording as NumPy arrays.

    ``path`` is a file, a file of a rotation ("run-0003.h5": the whole
    rotation is read), a name with ``{seq}``, or a list of files in order.
    Files still being written are read as far as they were flushed."""
    try:
        import h5py
    except ImportError as e:
        raise ImportError("open_recording needs h5py (Debian: python3-h5py)") from e
    files = _rotation_files(path)
    rec = Recording(files)
    for p in files:
        with _open(h5py, p) as f:
            for name, group in f.items():
                if not isinstance(group, h5py.Group) or "scan" not in group:
                    continue
                if name not in rec:
                    rec[name] = BoardRecording(name)
                rec[name]._add(p, group)
    for board in rec.values():
        board._join()
    return rec
