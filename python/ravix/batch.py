"""Batches of scan rows as ``ravix scan --publish`` sends them to a broker.

The binary form (little-endian): a 24-byte header (format version ``u8``, a
reserved byte, columns ``u16``, rows ``u32``, the first row's scan number
``u64``, its time in nanoseconds since the Unix epoch ``i64``), then per row
the microseconds after the first row ``u32``, the volts of each column
``f64``, the digital inputs ``u8`` and the flags ``u8`` (1 checksum error,
2 buffer overflow, 4 A/D fault, 8 first row after a resumption). The JSON
form (``--payload json``) holds the same fields by name.
"""

import collections
import json
import struct

import numpy as np

FORMAT_VERSION = 1
HEADER = struct.Struct("<BBHIQq")

#: One decoded batch: ``scans`` (uint64), ``volts`` (float64, rows x columns),
#: ``digital`` (uint8), ``flags`` (uint8), ``times`` (int64 nanoseconds since
#: the epoch) as arrays, and ``first_scan`` and ``first_time`` (nanoseconds) as numbers.
Batch = collections.namedtuple("Batch", "scans volts digital flags times first_scan first_time")

FLAG_CHECKSUM_ERROR = 1
FLAG_OVERFLOW = 2
FLAG_AD_FAULT = 4
FLAG_GAP = 8


def _row_dtype(columns):
    return np.dtype([("dt", "<u4"), ("volts", "<f8", (columns,)), ("digital", "u1"), ("flags", "u1")])


def _make(first_scan, first_time, dt_us, volts, digital, flags):
    rows = len(digital)
    scans = np.arange(first_scan, first_scan + rows, dtype=np.uint64)
    times = np.int64(first_time) + np.asarray(dt_us, dtype=np.int64) * 1000
    return Batch(scans, volts, digital, flags, times, int(first_scan), int(first_time))


def decode_batch(payload):
    """Decodes one message of a board's ``scans`` topic, binary or JSON."""
    data = bytes(payload)
    if data[:1] == b"{":
        obj = json.loads(data)
        if obj.get("format") != FORMAT_VERSION:
            raise ValueError("batch format %r, this package reads %d" % (obj.get("format"), FORMAT_VERSION))
        columns = int(obj["columns"])
        volts = np.array(obj["volts"], dtype=np.float64).reshape(-1, columns)
        return _make(obj["first_scan"], obj["first_time_ns"], obj["time_us"], volts,
                     np.array(obj["digital"], dtype=np.uint8), np.array(obj["flags"], dtype=np.uint8))
    if len(data) < HEADER.size:
        raise ValueError("a batch is at least %d bytes, this one %d" % (HEADER.size, len(data)))
    version, _, columns, rows, first_scan, first_time = HEADER.unpack_from(data)
    if version != FORMAT_VERSION:
        raise ValueError("batch format %d, this package reads %d" % (version, FORMAT_VERSION))
    dtype = _row_dtype(columns)
    if len(data) != HEADER.size + rows * dtype.itemsize:
        raise ValueError("a batch of %d rows of %d columns is %d bytes, this one %d"
                         % (rows, columns, HEADER.size + rows * dtype.itemsize, len(data)))
    table = np.frombuffer(data, dtype=dtype, count=rows, offset=HEADER.size)
    volts = np.ascontiguousarray(table["volts"]).reshape(rows, columns)
    return _make(first_scan, first_time, table["dt"], volts, table["digital"].copy(), table["flags"].copy())
