"""Recordings of ``ravix scan`` in HDF5 files, read back as NumPy arrays.

A recording file holds one group per board ("host:port") with the datasets
``volts`` (rows x columns, float64), ``digital``, ``scan``, ``time``
(int64 nanoseconds since 1970), ``flags`` and the ``gaps`` table, and the
settings and counters as attributes. Files of one rotation ("run-0001.h5",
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
_PER_FILE = ("rows_in_file",)


class BoardRecording:
    """One board's rows over every file of the recording."""

    def __init__(self, name):
        self.name = name
        self.attrs = {}
        self.columns = []
        self.files = []
        self._parts = {k: [] for k in ("volts", "digital", "scan", "time", "flags")}
        self._gaps = []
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
            self._parts[k].append(group[k][()])
        gaps = group["gaps"][()]
        if len(gaps):
            gaps = gaps.copy()
            gaps["row"] += self._rows
            self._gaps.append(gaps)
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
        dtype = [("row", "<u8"), ("lost", "<i8"), ("resumed", "<i8")]
        self.gaps = np.concatenate(self._gaps) if self._gaps else np.zeros(0, dtype=dtype)
        del self._parts, self._gaps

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
