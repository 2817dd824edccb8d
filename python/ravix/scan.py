"""Running scans: context managers and iterators that hand out blocks of scans
as NumPy arrays."""

import collections
import ctypes
import math
import numbers
import os
import time
from typing import NamedTuple

import numpy as np

from . import _records, _runtime
from .errors import RavixError

# Rows of SSCAN_VOLTS_BUFF that the positions of a multi-channel scan fill.
MULTI_ROWS = (0, 1, 6, 7)
INPUT_NAMES = {0: "AD0", 1: "AD1", 6: "AD6", 7: "AD7"}

# How often a scan that receives nothing asks the driver whether the link
# still stands (the driver sends the board an empty probe frame).
PROBE_INTERVAL = 1.0
# The ring between the driver's reader and the application holds this many
# points; a polled scan comes back before a quarter of it can fill.
_RING_POINTS = 19999


# What one scan of one column takes in a block: float64 volts and uint8 inputs.
_BYTES_PER_VALUE = 9


def positive_seconds(value, what):
    """A finite number of seconds above 0 as a float (booleans and texts refused)."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError("%s must be a number of seconds, not %r" % (what, value))
    if not math.isfinite(value) or value <= 0:
        raise ValueError("%s must be a finite number of seconds above 0, not %r" % (what, value))
    return float(value)


def whole_above_zero(value, what):
    """A whole number above 0 (an int; booleans, floats and texts refused)."""
    # bool is an int to Python, but scans=True is a mistake, not 1.
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError("%s must be a whole number (int), not %r" % (what, value))
    if value <= 0:
        raise ValueError("%s must be a whole number above 0, not %r" % (what, value))
    return int(value)


def _available_memory():
    try:
        with open("/proc/meminfo") as f:
            for line in f:
                if line.startswith("MemAvailable:"):
                    return int(line.split()[1]) * 1024
    except (OSError, ValueError, IndexError):
        pass
    return os.sysconf("SC_AVPHYS_PAGES") * os.sysconf("SC_PAGE_SIZE")


def _size_text(n):
    for unit in ("bytes", "KiB", "MiB", "GiB", "TiB", "PiB"):
        if n < 1024 or unit == "PiB":
            return ("%d %s" % (n, unit)) if unit == "bytes" else ("%.1f %s" % (n, unit))
        n /= 1024.0
    return ""


def check_array_fits(request, scans, columns):
    """Refuses (ValueError) a request for arrays of ``scans`` x ``columns``
    that would not fit in the memory this machine has available."""
    need = scans * columns * _BYTES_PER_VALUE
    have = _available_memory()
    if need > have:
        raise ValueError("ravix: %s would need arrays of %s (%d scans x %d column%s), more than the %s of memory "
                         "available; scan() hands out a scan block by block without such a limit"
                         % (request, _size_text(need), scans, columns, "" if columns == 1 else "s",
                            _size_text(have)))


def entry_name(entry):
    """The name of an extended-scan table entry: ``0x13`` is ``"AD1.3"``, ``0x60`` is ``"AD6"``."""
    inp, sub = entry >> 4, entry & 0x0F
    return "AD%d.%d" % (inp, sub) if inp in (0, 1) else "AD%d" % inp


def _edge_byte(edge):
    if edge in ("rising", True, 1, 255):
        return 255
    if edge in ("falling", False, 0):
        return 0
    raise ValueError("trigger edge must be 'rising' or 'falling', not %r" % (edge,))


def parse_trigger(trigger):
    """``(input, edge)`` -> the driver's input number and edge byte; None for no trigger."""
    if trigger is None:
        return None
    try:
        inp, edge = trigger
    except (TypeError, ValueError):
        raise ValueError("trigger must be (digital input 0..7, 'rising' or 'falling'), not %r" % (trigger,)) from None
    if not isinstance(inp, int) or not 0 <= inp <= 7:
        raise ValueError("trigger input must be a digital input 0..7, not %r" % (inp,))
    return inp, _edge_byte(edge)


class Block(NamedTuple):
    """Consecutive scans of a running scan.

    Attributes:
        volts: ``float64`` array of shape (scans, columns): one column per
            position (multi-channel), per table entry (extended) or the one
            channel (single-channel); averaged when the scan averages.
        digital: ``uint8`` array of the same shape: the digital inputs the
            board sent with each point (bit n = input n).
        scans: ``int64`` array of shape (scans,): the index of each scan in
            this run, counted from 0 at the first scan delivered (an index
            into the run, as into the array of :meth:`Board.acquire`).
        scan_numbers: the same scans as the board's scan numbers, counted
            from 1 as ``ravix scan`` writes them to CSV, HDF5 (``scan``) and
            MQTT (``first_scan``): ``scans + 1``.  Compare these with a file.
    """

    volts: np.ndarray
    digital: np.ndarray
    scans: np.ndarray

    @property
    def scan_numbers(self):
        return self.scans + 1


class Scan:
    """A scan running on one board; use it as a context manager and iterate it.

    Iterating yields :class:`Block` objects of ``block`` scans each until the
    scan is stopped (then what the stop brought in, then the end).  Leaving
    the ``with`` block, by its end or by an exception, stops the scan on the
    board.  Made by :meth:`ravix.Board.scan` and :meth:`ravix.Board.extended_scan`.
    """

    def __init__(self, board, scan_type, columns, block, timeout):
        self.board = board
        self.scan_type = scan_type
        #: Names of the columns of every block, e.g. ``["AD0", "AD1"]``.
        self.columns = list(columns)
        self._ncols = len(self.columns)
        self._slot = board._slot
        self._lib = _runtime.library()
        self._pobj = self._slot.pobj
        self._obj = self._slot.obj
        self._count = ctypes.c_uint32(0)
        self._pcount = ctypes.byref(self._count)
        self._pending = collections.deque()   # (volts, digital) arrays not yet handed out
        self._overshoot = None                # the part of the last delivery beyond the arrays filled
        self._pending_scans = 0
        self._number = 0                      # index (from 0) of the next scan handed out
        self._running = False
        self._callback_error = None
        self._wait = 0.01
        self._rate_estimate = 0.0
        self._last_poll = time.monotonic()
        if block is not None and int(block) < 1:
            raise ValueError("block must be at least 1 scan, not %r" % (block,))
        if timeout is not None and timeout <= 0:
            raise ValueError("timeout must be positive seconds or None, not %r" % (timeout,))
        self._block_request = block
        #: Scans per iterated block.
        self.block = 1
        #: Seconds without data before waiting raises :class:`TimeoutError` (None: no limit).
        self.timeout = timeout

    # ---- life ---------------------------------------------------------------

    def _started(self):
        self._running = True
        self.board._scan = self
        if self._block_request is None:
            # About a tenth of a second of scans.
            self.block = max(1, int(round(self.scan_rate * 0.1)))
        else:
            self.block = int(self._block_request)

    @property
    def running(self):
        """True from the start until :meth:`stop` (or leaving the ``with`` block)."""
        return self._running

    def __enter__(self):
        return self

    def __exit__(self, exc_type, exc, tb):
        if exc is None:
            self.stop(keep=False)
            return False
        try:
            self.stop(keep=False)
        except RavixError as stop_error:
            exc.add_note("ravix: stopping the scan on leaving the block failed too: %s" % stop_error)
        return False

    def stop(self, keep=True):
        """Stops the scan on the board and waits for its confirmation.

        The driver is asked again while the board still sends what it held;
        with ``keep`` those last scans can still be iterated, otherwise they
        are dropped.  Raises :class:`RavixError` when the board never
        confirms (after 10 s) or the link is down.
        """
        if not self._running:
            return
        self.board._check_thread("stop")
        lib = self._lib
        try:
            while True:
                code = lib.Pub_EndScan(self._pobj)
                if code != _records.PENDING:
                    break
                # The stop token comes behind the points still on their way;
                # the driver's reader must have room to take them.
                if not self._drain(keep) and not self._callback:
                    time.sleep(0.002)
            if not self._callback:
                # Points that came before the token stay readable until the next start.
                self._drain(keep)
        finally:
            self._running = False
            self._slot.receiver = None
            if self.board._scan is self:
                self.board._scan = None
        if code != _records.OK:
            raise RavixError(code, self.board.label, "stop", "Pub_EndScan")

    # ---- data ---------------------------------------------------------------

    def __iter__(self):
        return self

    def __next__(self):
        if not self._running and not self._pending_scans:
            raise StopIteration
        blk = self._collect(self.block, partial=not self._running)
        if len(blk.scans) == 0:
            raise StopIteration
        return blk

    def read(self, scans=None, seconds=None):
        """The next ``scans`` scans, or the scans of the next ``seconds`` at the
        scan rate, as one :class:`Block` (waits until all have come)."""
        if (scans is None) == (seconds is None):
            raise TypeError("read() takes scans=N or seconds=S")
        if seconds is not None:
            seconds = positive_seconds(seconds, "seconds")
            scans = max(1, int(round(seconds * self.scan_rate)))
            request = "read(seconds=%r)" % seconds
        else:
            scans = whole_above_zero(scans, "scans")
            request = "read(scans=%d)" % scans
        check_array_fits(request, scans, self._ncols)
        return self._collect(scans, partial=False)

    def _collect(self, want, partial):
        vol = np.empty((want, self._ncols), dtype=np.float64)
        dig = np.empty((want, self._ncols), dtype=np.uint8)
        pos = self._take_pending(vol, dig, 0, want)
        if pos < want and self._running:
            pos = self._fill(vol, dig, pos, want)
        elif pos < want and not partial:
            raise RuntimeError("ravix: the scan on %s has stopped; %d of %d scans were left"
                               % (self.board.label, pos, want))
        numbers = np.arange(self._number, self._number + pos, dtype=np.int64)
        self._number += pos
        if pos < want:
            vol, dig = vol[:pos], dig[:pos]
        return Block(vol, dig, numbers)

    def _keep_overshoot(self, keep=True):
        # Behind everything handed out or kept so far.
        if self._overshoot is not None:
            if keep:
                self._pending.append(self._overshoot)
                self._pending_scans += len(self._overshoot[0])
            self._overshoot = None

    def _take_pending(self, vol, dig, pos, want):
        while pos < want and self._pending:
            v, d = self._pending[0]
            n = min(len(v), want - pos)
            vol[pos:pos + n] = v[:n]
            dig[pos:pos + n] = d[:n]
            pos += n
            self._pending_scans -= n
            if n == len(v):
                self._pending.popleft()
            else:
                self._pending[0] = (v[n:], d[n:])
        return pos

    def _fill(self, vol, dig, pos, want):
        board = self.board
        board._check_thread("scan")
        start = time.monotonic()
        last_data = start
        next_probe = start + PROBE_INTERVAL
        while pos < want:
            before = pos
            if self._callback:
                pos = self._take_pending(vol, dig, pos, want)
            else:
                pos = self._read_into(vol, dig, pos, want)
                self._keep_overshoot()
            if pos >= want:
                break
            now = time.monotonic()
            if pos > before:
                last_data = now
                next_probe = now + PROBE_INTERVAL
            self._wait_for_data(pos - before)
            if self._callback_error is not None:
                err, self._callback_error = self._callback_error, None
                raise err
            if not self._running:
                raise RuntimeError("ravix: the scan on %s was stopped while waiting for data" % board.label)
            now = time.monotonic()
            if now >= next_probe:
                next_probe = now + PROBE_INTERVAL
                code = self._lib.Pub_GetLastError(self._pobj)
                if code == _records.NOT_CONNECTED:
                    raise RavixError(code, board.label, "scan", "Pub_GetLastError",
                                     "the link to the board broke during the scan")
            if self.timeout is not None and now - last_data > self.timeout:
                raise TimeoutError("ravix: no scan data from board %s for %.1f s (%d of %d scans came)"
                                   % (board.label, now - last_data, pos, want))
        return pos

    def _wait_for_data(self, got):
        if self._callback:
            _runtime.pump(0.01)
            return
        # Polled: wait like an application's timer, but come back before the
        # driver's ring can fill at the rate the points have been coming
        # (a full ring makes the driver's reader pause). The rate estimate
        # forgets with a half-life of a second, not at once when a poll
        # finds nothing.
        now = time.monotonic()
        dt = now - self._last_poll
        if dt > 0:
            self._rate_estimate = max(got * self._points_per_scan / dt, self._rate_estimate * 0.5 ** dt)
        if self._rate_estimate > 0:
            self._wait = min(0.01, max(0.0005, _RING_POINTS / 4 / self._rate_estimate))
        time.sleep(self._wait)
        self._last_poll = time.monotonic()

    # ---- record fields ------------------------------------------------------

    @property
    def rate(self):
        """Conversions per second of the board's converter."""
        return self._obj.fRate

    @property
    def scan_rate(self):
        """Complete scans per second, as the driver computes it for this scan."""
        return self._obj.fScanRate

    @property
    def checksum_error(self):
        """True once any point failed its check value (until the next scan)."""
        return bool(self._obj.bChkSumError)

    @property
    def buffer_overflow(self):
        """True once the board reported that its sample buffer overflowed (points were lost)."""
        return bool(self._obj.bBufferOverflow)

    @property
    def ad_chip_corrupted(self):
        """True once the board reported a converter fault."""
        return bool(self._obj.bADChipCorrupted)

    def reset_statistics(self):
        """Restarts the minimum, maximum and effective-bits figures (the scan goes on)."""
        self.board._check_thread("reset_statistics")
        self._lib.Pub_ResetMinMax(self._pobj)

    def times(self):
        """``(start, stop, seconds)`` of the last scan by the board's clock:
        the start and stop as ``"mm/dd/yyyy hh:mm:ss"`` texts and the duration.
        Ask after :meth:`stop`; firmware from 08-01-2006 on."""
        return self.board.scan_time()


class _TriggerWait:
    """Discards whole scans until an edge on one digital input, as the driver
    does for the polled modes: the first point only records the inputs, and
    the scan holding the edge is the first one kept."""

    def __init__(self, mask, rising):
        self.mask = mask
        self.rising = rising
        self.last = None

    def first_scan(self, inputs, points_per_scan):
        """The index of the scan with the edge among these points, or None."""
        if len(inputs) == 0:
            return None
        inputs = inputs.astype(np.uint8)
        prev = np.empty_like(inputs)
        prev[1:] = inputs[:-1]
        prev[0] = inputs[0] if self.last is None else self.last
        changed = ((inputs ^ prev) & self.mask) != 0
        now_set = (inputs & self.mask) != 0
        edges = np.flatnonzero(changed & (now_set if self.rising else ~now_set))
        self.last = inputs[-1]
        if len(edges) == 0:
            return None
        return int(edges[0]) // points_per_scan


class ChannelScan(Scan):
    """A single-channel or multi-channel scan (see :meth:`ravix.Board.scan`)."""

    def __init__(self, board, scan_type, chan_or_count, rows, columns, block, timeout, trigger=None):
        super().__init__(board, scan_type, columns, block, timeout)
        self._chan_or_count = chan_or_count
        self._rows = list(rows)
        self._points_per_scan = 1 if scan_type == _records.SINGLE_CHANNEL_SCAN else chan_or_count
        self._callback = _runtime.is_callback_mode(board.mode)
        self._fv = np.ctypeslib.as_array(self._slot.volts.fVolts)   # (8, 255) view of the record
        self._di = np.ctypeslib.as_array(self._obj.bDigIn)          # (255,) view of the record
        row_start = rows[0] * _records.MAX_DATA_POINTS * 8
        self._row_bytes = memoryview(self._slot.volts).cast("B")[row_start:row_start + _records.MAX_DATA_POINTS * 8]
        di_start = _records.SSCAN_OBJ.bDigIn.offset
        self._di_bytes = memoryview(self._obj).cast("B")[di_start:di_start + _records.MAX_DATA_POINTS]
        self._armed = trigger is not None
        # The driver waits for a trigger only where the application asks for
        # data; in the callback modes the package waits for it itself.
        self._trigger = None
        if trigger is not None and self._callback:
            inp, edge = trigger
            self._trigger = _TriggerWait(1 << inp, edge != 0)

    def _started(self):
        if self._callback:
            self._slot.receiver = self._receive
        super()._started()

    def _read_into(self, vol, dig, pos, want):
        # Each call asks for a whole delivery (255 points, whole scans only),
        # even when the block needs fewer: the rest waits for the next block.
        # A smaller request frees less of a full ring, and the driver's
        # reader takes a small read after a pause for a slow board and
        # pauses it. The arrays are filled straight from the record; the
        # reader waits for the data lock while this runs, so the work
        # between two calls is kept as small as it can be.
        pobj, pcount, count, obj = self._pobj, self._pcount, self._count, self._obj
        m = self._points_per_scan
        count.value = _records.MAX_DATA_POINTS
        if m == 1:
            read_fast = self._lib.read_scan_data_unchecked
            # Byte views: slice assignment between them is the cheapest copy
            # Python has (a third of a ctypes.memmove call).
            vbytes, dbytes = memoryview(vol).cast("B"), memoryview(dig).cast("B")
            row, inputs = self._row_bytes, self._di_bytes
            armed = self._armed
            while pos < want:
                if armed:
                    # A triggered scan waiting for its edge answers true and
                    # delivers nothing: only a count the driver wrote counts.
                    obj.ulRecvDataPoints = 0
                if not read_fast(pobj, pcount):
                    break
                n = obj.ulRecvDataPoints
                if n == 0:
                    break
                armed = self._armed = False
                end = pos + n
                if end > want:
                    self._keep_rest(want - pos, n)
                    n, end = want - pos, want
                vbytes[8 * pos:8 * end] = row[:8 * n]
                dbytes[pos:end] = inputs[:n]
                pos = end
            return pos
        read = self._lib.Pub_ReadScanData
        fv, di, rows = self._fv, self._di, self._rows
        while pos < want:
            if self._armed:
                obj.ulRecvDataPoints = 0
            if not read(pobj, pcount):
                break
            n = obj.ulRecvDataPoints
            if n == 0:
                break
            self._armed = False
            s = n // m
            if pos + s > want:
                self._keep_rest(want - pos, s)
                s = want - pos
            end = pos + s
            for j, row in enumerate(rows):
                vol[pos:end, j] = fv[row, :s]
            dig[pos:end] = di[:s * m].reshape(s, m)
            pos = end
        return pos

    def _keep_rest(self, first, scans):
        """Sets aside scans ``first`` to ``scans`` of the record's delivery:
        they follow the arrays being filled (see :meth:`_keep_overshoot`)."""
        m = self._points_per_scan
        v = self._fv[self._rows, first:scans].T.copy()
        d = self._di[first * m:scans * m].reshape(scans - first, m).copy()
        self._overshoot = (v, d)

    def _receive(self):
        # The driver's callback (inside a pump on the board's thread): keep a
        # copy of the delivery for the next block.
        try:
            n = self._obj.ulRecvDataPoints
            m = self._points_per_scan
            s = n // m
            if s == 0:
                return
            first = 0
            if self._trigger is not None:
                first = self._trigger.first_scan(self._di[:s * m], m)
                if first is None:
                    return
                self._trigger = None
            v = self._fv[self._rows, first:s].T.copy()
            d = self._di[first * m:s * m].reshape(s - first, m).copy()
            s -= first
            self._pending.append((v, d))
            self._pending_scans += s
        except BaseException as err:   # never into the driver's frame
            self._callback_error = err

    def _drain(self, keep):
        """Takes what the driver holds now; True when anything came."""
        if self._callback:
            before = self._pending_scans
            _runtime.pump(0.002)
            got = self._pending_scans > before
            if not keep:
                self._pending.clear()
                self._pending_scans = 0
            return got
        got = False
        while True:
            chunk = 4096
            vol = np.empty((chunk, self._ncols), dtype=np.float64)
            dig = np.empty((chunk, self._ncols), dtype=np.uint8)
            n = self._read_into(vol, dig, 0, chunk)
            if n == 0:
                return got
            got = True
            if keep:
                self._pending.append((vol[:n], dig[:n]))
                self._pending_scans += n
            self._keep_overshoot(keep)

    @property
    def minimum(self):
        """Smallest volts of each column since the start or the last reset (array)."""
        return np.ctypeslib.as_array(self._slot.volts.fMin)[self._rows].copy()

    @property
    def maximum(self):
        """Largest volts of each column since the start or the last reset (array)."""
        return np.ctypeslib.as_array(self._slot.volts.fMax)[self._rows].copy()

    @property
    def effective_bits(self):
        """Effective number of bits of each column over its last block of 40 values (array)."""
        return np.ctypeslib.as_array(self._slot.volts.fEffBits)[self._rows].copy()

    @property
    def standard_deviation(self):
        """Standard deviation in volts of each column over its last block of 40 values (array)."""
        return np.ctypeslib.as_array(self._slot.volts.fStdDev)[self._rows].copy()

    @property
    def scans_completed(self):
        """Scans the driver has delivered since the start."""
        return self._obj.ulScansCompleted


class ExtendedScan(Scan):
    """An extended scan over multiplexed sub-channels (see :meth:`ravix.Board.extended_scan`)."""

    _callback = False

    def __init__(self, board, scan_type, entries, block, timeout):
        super().__init__(board, scan_type, [entry_name(e) for e in entries], block, timeout)
        #: The scan table: one code per column, 16 x input + sub-channel (``0x13`` = AD1.3).
        self.entries = list(entries)
        self._points_per_scan = len(entries)
        self._read_count = ctypes.c_uint32(0)
        self._held = ctypes.c_uint32(0)

    def _started(self):
        # The board announces its points per scan; normally one per entry.
        announced = self._obj.bSelChanOrNumOfChan
        if announced and announced != self._points_per_scan:
            self._points_per_scan = announced
            self.columns = (self.columns + ["?"] * announced)[:announced]
            self._ncols = announced
        self._stat_entry = self.entries[-1]
        super()._started()

    def _read_into(self, vol, dig, pos, want):
        read = self._lib.Pub_ReadExScanDataDbl
        p = self._points_per_scan
        pread, pheld = ctypes.byref(self._read_count), ctypes.byref(self._held)
        while pos < want:
            # A triggered scan waiting for its edge leaves the count as it was.
            self._read_count.value = 0
            # The driver writes the scans straight into the block's rows.
            if not read(self._pobj, vol.ctypes.data + pos * p * 8, dig.ctypes.data + pos * p,
                        want - pos, pread, pheld):
                raise RavixError(self._lib.Pub_GetLastError(self._pobj), self.board.label, "scan",
                                 "Pub_ReadExScanDataDbl", "the driver refused to hand out the scans")
            got = self._read_count.value
            if got == 0:
                break
            pos += got
        return pos

    def _drain(self, keep):
        got = False
        while True:
            chunk = 1024
            vol = np.empty((chunk, self._ncols), dtype=np.float64)
            dig = np.empty((chunk, self._ncols), dtype=np.uint8)
            n = self._read_into(vol, dig, 0, chunk)
            if n == 0:
                return got
            got = True
            if keep:
                self._pending.append((vol[:n], dig[:n]))
                self._pending_scans += n
            self._keep_overshoot(keep)

    def _ex_stats(self):
        lo, hi, bits = ctypes.c_double(), ctypes.c_double(), ctypes.c_double()
        if not self._lib.Pub_GetExMinMaxEffBits(self._pobj, ctypes.byref(lo), ctypes.byref(hi), ctypes.byref(bits)):
            raise RuntimeError("ravix: the driver has no extended-scan statistics for board %s" % self.board.label)
        return lo.value, hi.value, bits.value

    @property
    def statistics_entry(self):
        """The table entry whose values feed :attr:`minimum`, :attr:`maximum` and
        :attr:`effective_bits` (the last entry after the start).  Setting it
        restarts those figures."""
        return self._stat_entry

    @statistics_entry.setter
    def statistics_entry(self, entry):
        if entry not in self.entries:
            raise ValueError("0x%02X is not an entry of this scan's table %s"
                             % (entry, ", ".join("0x%02X" % e for e in self.entries)))
        self.board.set_channel(entry)
        self._stat_entry = entry

    @property
    def minimum(self):
        """Smallest volts of the statistics entry since the start or the last reset."""
        return self._ex_stats()[0]

    @property
    def maximum(self):
        """Largest volts of the statistics entry since the start or the last reset."""
        return self._ex_stats()[1]

    @property
    def effective_bits(self):
        """Effective number of bits of the statistics entry over its last block."""
        return self._ex_stats()[2]
