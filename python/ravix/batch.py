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
import math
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


_U32_MAX = 2**32 - 1
_U64_MAX = 2**64 - 1
_I64_MIN, _I64_MAX = -2**63, 2**63 - 1


def _row_dtype(columns):
    return np.dtype([("dt", "<u4"), ("volts", "<f8", (columns,)), ("digital", "u1"), ("flags", "u1")])


def _shown(value):
    text = repr(value)
    return text if len(text) <= 40 else text[:37] + "..."


def _check_span(first_scan, first_time, rows, last_dt_us):
    """The scan numbers and times of the rows stay within their types."""
    if rows and first_scan + rows - 1 > _U64_MAX:
        raise ValueError("scans %d to %d go beyond the largest scan number 2**64-1" % (first_scan, first_scan + rows - 1))
    if first_time + last_dt_us * 1000 > _I64_MAX:
        raise ValueError("row times from %d ns plus %d us go beyond 2**63-1 ns" % (first_time, last_dt_us))


def _make(first_scan, first_time, dt_us, volts, digital, flags):
    rows = len(digital)
    scans = np.arange(rows, dtype=np.uint64) + np.uint64(first_scan)
    times = np.int64(first_time) + np.asarray(dt_us, dtype=np.int64) * 1000
    return Batch(scans, volts, digital, flags, times, int(first_scan), int(first_time))


def _no_constant(name):
    raise ValueError("%s is no JSON number" % name)


def _whole(obj, key, low, high):
    value = obj[key]
    if type(value) is not int:   # bool is an int to Python, not to JSON
        raise ValueError("%r is %s, not a whole number" % (key, _shown(value)))
    if not low <= value <= high:
        raise ValueError("%r is %s, not within %d to %d" % (key, _shown(value), low, high))
    return value


def _list(obj, key, rows):
    value = obj[key]
    if type(value) is not list:
        raise ValueError("%r is %s, not a list" % (key, type(value).__name__))
    if len(value) != rows:
        raise ValueError("%r holds %d items for %d rows" % (key, len(value), rows))
    return value


def _whole_list(obj, key, rows, high):
    values = _list(obj, key, rows)
    for i, value in enumerate(values):
        if type(value) is not int or not 0 <= value <= high:
            raise ValueError("%r[%d] is %s, not a whole number 0 to %d" % (key, i, _shown(value), high))
    return values


def _decode_json(data):
    try:
        obj = json.loads(data, parse_constant=_no_constant)
    except RecursionError:
        raise ValueError("a JSON batch nested too deeply to be one") from None
    except ValueError as e:   # no JSON, no UTF-8, a number of more digits than Python reads
        raise ValueError("a batch that is no valid JSON: %s" % e) from None
    if type(obj) is not dict:
        raise ValueError("a JSON batch is an object, not %s" % type(obj).__name__)
    missing = [k for k in _JSON_KEYS if k not in obj]
    if missing:
        raise ValueError("a JSON batch lacks %s" % ", ".join(repr(k) for k in missing))
    version = obj["format"]
    if type(version) is not int or version != FORMAT_VERSION:
        raise ValueError("batch format %s, this package reads %d" % (_shown(version), FORMAT_VERSION))
    first_scan = _whole(obj, "first_scan", 0, _U64_MAX)
    first_time = _whole(obj, "first_time_ns", _I64_MIN, _I64_MAX)
    rows = _whole(obj, "rows", 0, _U32_MAX)
    columns = _whole(obj, "columns", 1, 0xFFFF)
    # The counts first: a "rows" that the lists do not hold costs nothing.
    dt_us = _list(obj, "time_us", rows)
    volts = _list(obj, "volts", rows)
    digital = _list(obj, "digital", rows)
    flags = _list(obj, "flags", rows)
    _whole_list(obj, "time_us", rows, _U32_MAX)
    _whole_list(obj, "digital", rows, 0xFF)
    _whole_list(obj, "flags", rows, 0xFF)
    # Each row's length before the table: a short list of empty rows may
    # not claim a table of 65535 columns.
    for i, row in enumerate(volts):
        if type(row) is not list or len(row) != columns:
            raise ValueError("'volts'[%d] is %s, not a list of %d numbers" % (i, _shown(row), columns))
    table = np.empty((rows, columns), dtype=np.float64)
    for i, row in enumerate(volts):
        for k, value in enumerate(row):
            if value is None:   # what was not finite
                table[i, k] = np.nan
                continue
            if type(value) is int:
                try:
                    value = float(value)
                except OverflowError:
                    value = math.inf
            elif type(value) is not float:
                raise ValueError("'volts'[%d][%d] is %s, not a number" % (i, k, _shown(value)))
            if not math.isfinite(value):
                raise ValueError("'volts'[%d][%d] is beyond what a double holds" % (i, k))
            table[i, k] = value
    _check_span(first_scan, first_time, rows, max(dt_us, default=0))
    return _make(first_scan, first_time, dt_us, table, np.array(digital, dtype=np.uint8),
                 np.array(flags, dtype=np.uint8))


def _decode_binary(data):
    if len(data) < HEADER.size:
        raise ValueError("a batch is at least %d bytes, this one %d" % (HEADER.size, len(data)))
    version, reserved, columns, rows, first_scan, first_time = HEADER.unpack_from(data)
    if version != FORMAT_VERSION:
        raise ValueError("batch format %d, this package reads %d" % (version, FORMAT_VERSION))
    if reserved != 0:
        raise ValueError("the reserved byte of a batch is %d, not 0" % reserved)
    if columns == 0:
        raise ValueError("a batch of 0 columns holds no volts")
    dtype = _row_dtype(columns)
    if len(data) != HEADER.size + rows * dtype.itemsize:
        raise ValueError("a batch of %d rows of %d columns is %d bytes, this one %d"
                         % (rows, columns, HEADER.size + rows * dtype.itemsize, len(data)))
    table = np.frombuffer(data, dtype=dtype, count=rows, offset=HEADER.size)
    _check_span(first_scan, first_time, rows, int(table["dt"].max()) if rows else 0)
    volts = np.ascontiguousarray(table["volts"]).reshape(rows, columns)
    return _make(first_scan, first_time, table["dt"], volts, table["digital"].copy(), table["flags"].copy())


_JSON_KEYS = ("format", "first_scan", "first_time_ns", "rows", "columns", "time_us", "volts", "digital", "flags")


def decode_batch(payload):
    """Decodes one message of a board's ``scans`` topic, binary or JSON.

    A payload that is no whole batch raises ``ValueError`` saying what is
    wrong (a count the data do not hold, a number out of its range, a missing
    or mistyped field), before anything as large as the count it claims is
    allocated; a payload that is no bytes-like object raises ``TypeError``.
    """
    try:
        view = memoryview(payload)
    except TypeError:
        raise TypeError("a batch is bytes, not %s" % type(payload).__name__) from None
    data = view.tobytes() if view.ndim != 1 or view.itemsize != 1 else view
    if data[:1] == b"{":
        return _decode_json(bytes(data))
    return _decode_binary(data)
