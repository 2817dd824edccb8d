"""A Vorla board as a Python object: connection, commands and scans."""

import ctypes
import ipaddress
import math
import numbers
import threading

from . import _probe, _records, _runtime
from .errors import RavixError
from .scan import (INPUT_NAMES, MULTI_ROWS, ChannelScan, ExtendedScan, check_array_fits, parse_trigger,
                   positive_seconds, whole_above_zero)

# The rate a scan runs at when none was ever set on the connection.
DEFAULT_RATE = 100.0
# Success of the commands the board does not echo.
_NO_ECHO_OK = (_records.OK, _records.NO_ECHO_COMMAND)
# Enough for every log the driver can render: at most 1000 records of at
# most 311 characters each.
_ERROR_LOG_TEXT_BYTES = 1 << 19
_SELF_TEST_BYTES = 2048


def range_code_of_report(text):
    """The input-range code that the board's self-test report states (its
    "A/D Full scale:" line), or None when the report names none.  A full
    scale of 5 V is code 1, as the board's rate echo reports it."""
    for line in text.splitlines():
        head, sep, rest = line.partition("A/D Full scale:")
        if not sep or head.strip():
            continue
        try:
            volts = float(rest.split()[0])
        except (IndexError, ValueError):
            return None
        # Codes 0 and 1 are both +-5 V; the board reports 1.
        for code in (1, 2, 3, 4, 5, 6, 7):
            if abs(_records.FULL_SCALE_VOLTS[code] - volts) < 1e-9:
                return code
        return None
    return None


def _firmware_of_report(text):
    label = "FIRMWARE VERSION"
    at = text.upper().find(label)
    end = text.find("\n", at) if at >= 0 else -1
    return text[at + len(label):end].strip() if end >= 0 else ""


def _byte(value, what):
    if not isinstance(value, int) or not 0 <= value <= 255:
        raise ValueError("%s must be a byte 0..255, not %r" % (what, value))
    return value


def _ipv4(text, what):
    try:
        return int(ipaddress.IPv4Address(text))
    except ValueError:
        raise ValueError("%s must be a dotted IPv4 address, not %r" % (what, text)) from None


def _sub_range(value, what):
    """An AD0/AD1 selection -> (start, end) sub-channels, or (-1, 0) for none."""
    if value is None or value is False:
        return -1, 0
    if isinstance(value, int) and not isinstance(value, bool):
        value = range(value, value + 1)
    if isinstance(value, tuple) and len(value) == 2:
        value = range(value[0], value[1] + 1)
    if not isinstance(value, range) or value.step != 1 or len(value) == 0 or value.start < 0 or value.stop > 16:
        raise ValueError("%s must be sub-channels as a range within 0..15 (e.g. range(0, 4)), "
                         "a sub-channel or None, not %r" % (what, value))
    return value.start, value.stop - 1


def _rate_value(hz):
    if isinstance(hz, bool) or not isinstance(hz, numbers.Real):
        raise TypeError("rate must be a number of conversions per second, not %r" % (hz,))
    if not math.isfinite(hz):
        raise ValueError("rate must be a finite number of conversions per second (10 to 1000), not %r" % (hz,))
    return float(hz)


def _channel_plan(channel=None, channels=None, calibration=False):
    """A single- or multi-channel scan's (type, argument, record rows, column names)."""
    if (channel is None) == (channels is None):
        raise TypeError("scan() takes channel=n (single channel) or channels=N (multi-channel)")
    if channel is not None:
        if calibration:
            raise ValueError("calibration scans are multi-channel scans: use channels=N")
        if isinstance(channel, bool) or not isinstance(channel, int) or not 0 <= channel <= 7:
            raise ValueError("channel must be 0..7, not %r" % (channel,))
        return _records.SINGLE_CHANNEL_SCAN, channel, [channel], ["AD%d" % channel]
    low = 2 if calibration else 1
    if isinstance(channels, bool) or not isinstance(channels, int) or not low <= channels <= 4:
        raise ValueError("channels must be %d..4 for a %s scan, not %r"
                         % (low, "calibration" if calibration else "multi-channel", channels))
    if calibration:
        scan_type, rows = _records.MULTI_CHANNEL_CALIB_SCAN, list(MULTI_ROWS[:channels - 1]) + [7]
    else:
        scan_type, rows = _records.MULTI_CHANNEL_SCAN, list(MULTI_ROWS[:channels])
    return scan_type, channels, rows, [INPUT_NAMES[r] for r in rows]


def _extended_plan(ad0=None, ad1=None, ad6=False, ad7=False, calibration=False):
    """An extended scan's ((ad0 start, end, ad1 start, end, ad6, ad7), table entries)."""
    a0, a0e = _sub_range(ad0, "ad0")
    a1, a1e = _sub_range(ad1, "ad1")
    ad6 = bool(ad6 or calibration)
    ad7 = bool(ad7 or calibration)
    entries = [s for s in range(a0, a0e + 1) if a0 >= 0] + [0x10 + s for s in range(a1, a1e + 1) if a1 >= 0]
    entries += [0x60] * ad6 + [0x70] * ad7
    if not entries:
        raise ValueError("an extended scan needs at least one input (ad0, ad1, ad6 or ad7)")
    return (a0, a0e, a1, a1e, ad6, ad7), entries


class Board:
    """One Vorla board, connected while used as a context manager::

        with ravix.Board("192.168.1.10") as board:
            volts, inputs = board.read()

    ``mode`` is the driver's delivery mode, chosen once before connecting:
    ``"EventThread-Timer"`` (the driver's network thread reads the board;
    the package asks for data), ``"Timer"`` (the driver's poll thread
    reads), ``"Callback"`` or ``"EvenThread-Callback"`` (the driver hands
    data to a callback on this thread; the package pumps the driver's message
    queue while it waits for data; ``"EventThread-Callback"`` is taken for
    the last).  Extended scans need a polled mode.

    A board belongs to the thread that connected it: the driver takes a
    board's commands from that thread only, and so does the package.  Every
    failed command raises :class:`ravix.RavixError`.

    ``connect_timeout``: seconds to wait for the board to take a connection
    before connecting fails with reason ``"timeout"``.
    """

    def __init__(self, address, port=23, mode="EventThread-Timer", connect_timeout=10.0):
        if not isinstance(address, str) or not address or len(address) >= 100:
            raise ValueError("address must be a board's IPv4 address or host name (under 100 characters)")
        if isinstance(port, bool) or not isinstance(port, int) or not 0 < port < 65536:
            raise ValueError("port must be a TCP port 1..65535, not %r" % (port,))
        self.connect_timeout = positive_seconds(connect_timeout, "connect_timeout")
        self.address = address
        self.port = port
        self.mode = _runtime.canonical_mode(mode)
        self._slot = None
        self._owner = None
        self._scan = None
        self._rate = None
        self._firmware = None

    @property
    def label(self):
        """``"address:port"``, as errors name the board."""
        return "%s:%d" % (self.address, self.port)

    def __repr__(self):
        return "<ravix.Board %s %s%s>" % (self.label, self.mode, "" if self._slot else " (not connected)")

    # ---- connection ---------------------------------------------------------

    @property
    def connected(self):
        """True between :meth:`connect` and :meth:`close`."""
        return self._slot is not None

    def __enter__(self):
        self.connect()
        return self

    def __exit__(self, exc_type, exc, tb):
        if exc is None:
            self.close()
            return False
        try:
            self.close()
        except RavixError as close_error:
            exc.add_note("ravix: closing the board on leaving the block failed too: %s" % close_error)
        return False

    def connect(self):
        """Connects to the board.  A board that does not take the connection
        fails at once (an address that does not resolve, a port that
        refuses) or after ``connect_timeout`` seconds, with the reason in
        :attr:`RavixError.reason`."""
        if self._slot is not None:
            raise RuntimeError("ravix: board %s is already connected" % self.label)
        failed = _probe.probe(self.address, self.port, self.connect_timeout)
        if failed is not None:
            reason, text = failed
            raise RavixError(_records.NOT_CONNECTED, self.label, "connect", "Pub_OpenConnection", text, reason)
        slot = _runtime.acquire_slot(self.mode, self)
        lib = _runtime.library()
        try:
            if not lib.Pub_OpenConnection(slot.pobj, self.address.encode(), self.port):
                code = lib.Pub_GetLastError(slot.pobj) or _records.NOT_CONNECTED
                raise RavixError(code, self.label, "connect", "Pub_OpenConnection",
                                 "no connection to the board", "failed")
            # The driver reads the firmware date while it connects. Without
            # one, a link that is down means the board took the connection
            # but never answered (it serves one client: another holds it).
            if (not lib.Pub_IsFirmwareVersionGreaterThanEqualTo(slot.pobj, 1, 1, 1980)
                    and lib.Pub_GetLastError(slot.pobj) == _records.NOT_CONNECTED):
                raise RavixError(_records.NOT_CONNECTED, self.label, "connect", "Pub_OpenConnection",
                                 "the board took the connection but did not answer its self-test request "
                                 "(a board serves one connection: is another program connected to it?)",
                                 "no-answer")
        except BaseException:
            lib.Pub_CloseConnection(slot.pobj)
            _runtime.release_slot(slot)
            raise
        self._slot = slot
        self._owner = threading.get_ident()
        self._rate = None
        self._firmware = None
        self._learn_range()

    def _learn_range(self):
        # The driver learns the board's input range from its first rate
        # echo; until then it would convert with code 0.  The self-test
        # report states it, so input_range and every reading agree with the
        # board from the connection on (and the report's firmware is kept).
        try:
            text = self.self_test()
        except RavixError:
            return   # a board that does not report: the driver's own value stands
        code = range_code_of_report(text)
        if code is not None:
            self._slot.obj.bADRange = code
        self._firmware = _firmware_of_report(text)

    def close(self):
        """Stops a running scan and closes the connection (nothing when not connected)."""
        if self._slot is None:
            return
        self._check_thread("close")
        try:
            if self._scan is not None:
                self._scan.stop(keep=False)
        finally:
            _runtime.library().Pub_CloseConnection(self._slot.pobj)
            _runtime.release_slot(self._slot)
            self._slot = None
            self._scan = None

    def _check_thread(self, command):
        if self._slot is None:
            raise RuntimeError("ravix: board %s is not connected (%s)" % (self.label, command))
        if threading.get_ident() != self._owner:
            raise RuntimeError("ravix: board %s belongs to thread %d, which connected it; the driver takes "
                               "its commands (%s) from that thread only" % (self.label, self._owner, command))

    def _run(self, command, export, *args, ok=(_records.OK,)):
        self._check_thread(command)
        code = getattr(_runtime.library(), export)(self._slot.pobj, *args)
        if code not in ok:
            raise RavixError(code, self.label, command, export)
        return code

    @property
    def last_error(self):
        """The result code of the board's last command; asking probes the link,
        so a connection that died since shows as 23 (``NOT_CONNECTED``)."""
        self._check_thread("last_error")
        return _runtime.library().Pub_GetLastError(self._slot.pobj)

    # ---- measurement and output -----------------------------------------------

    def set_rate(self, hz):
        """Sets the conversion rate (10 to 1000 per second; others are clamped)
        and returns the rate the board achieves."""
        rate = ctypes.c_double(_rate_value(hz))
        self._run("set_rate", "Pub_SetRate", ctypes.byref(rate))
        self._rate = rate.value
        return rate.value

    def set_channel(self, n):
        """Selects the input channel 0..7 of single conversions and
        single-channel scans.  During an extended scan it selects the table
        entry (16 x input + sub-channel) whose statistics the scan reports."""
        _byte(n, "channel")
        extended = isinstance(self._scan, ExtendedScan)
        if not extended and n > 7:
            raise ValueError("channel must be 0..7, not %d" % n)
        self._run("set_channel", "Pub_SetChan", n, ok=_NO_ECHO_OK)

    def set_digital_output(self, value, mask=0xFF):
        """Sets the digital outputs whose ``mask`` bit is 1 to the bits of
        ``value`` (the others keep the value last set on this connection)."""
        _byte(value, "value")
        _byte(mask, "mask")
        if mask == 0xFF:
            self._run("set_digital_output", "Pub_SetDigOut", value, ok=_NO_ECHO_OK)
        else:
            self._run("set_digital_output", "Pub_SetMaskedDigOut", mask, value, ok=_NO_ECHO_OK)

    def read(self):
        """One conversion of the selected channel: ``(volts, digital_inputs)``."""
        volts, inputs = ctypes.c_double(), ctypes.c_uint8()
        self._run("read", "Pub_GetPolledConv", ctypes.byref(volts), ctypes.byref(inputs))
        return volts.value, inputs.value

    def offset_calibration(self):
        """Runs the board's offset calibration; returns its reading in volts."""
        volts = ctypes.c_double()
        self._run("offset_calibration", "Pub_OfsCal", ctypes.byref(volts))
        return volts.value

    def full_scale_calibration(self):
        """Runs the board's full-scale calibration; returns its reading in volts."""
        volts = ctypes.c_double()
        self._run("full_scale_calibration", "Pub_FsCal", ctypes.byref(volts))
        return volts.value

    @property
    def input_range(self):
        """The input-range code 0..7 the board is set to, which the driver
        converts counts with (1 is +-5 V; see ``ravix.FULL_SCALE_VOLTS``):
        read from the board's self-test report on connecting and from every
        rate echo after it, so it is the code ``ravix info`` shows.  Setting
        it changes the conversion and what :meth:`set_network` stores on the
        board."""
        self._check_thread("input_range")
        return self._slot.obj.bADRange

    @input_range.setter
    def input_range(self, code):
        self._check_thread("input_range")
        if not isinstance(code, int) or not 0 <= code <= 7:
            raise ValueError("input range must be a code 0..7, not %r" % (code,))
        self._slot.obj.bADRange = code

    # ---- clock, network, self-test ------------------------------------------

    def set_clock(self):
        """Sets the board's clock to this computer's local time."""
        self._run("set_clock", "Pub_SetRTC", ok=_NO_ECHO_OK)

    def clock_difference(self):
        """This computer's clock minus the board's, in whole seconds
        (positive when the board is behind); firmware from 08-01-2006 on."""
        seconds = ctypes.c_int32()
        self._run("clock_difference", "Pub_GetTimeDiff", ctypes.byref(seconds))
        return seconds.value

    def self_test(self, second=False):
        """The board's self-test report as text; ``second=True`` asks for the
        second report, which firmware from 05-02-2007 on has."""
        buf = ctypes.create_string_buffer(_SELF_TEST_BYTES)
        export = "Pub_GetSelfTestRst2" if second else "Pub_GetSelfTestRst"
        self._run("self_test", export, buf)
        return buf.value.decode("latin-1")

    @property
    def has_second_self_test(self):
        """True when the board's firmware has the second self-test report."""
        return self.firmware_at_least(5, 2, 2007)

    @property
    def firmware(self):
        """The firmware date of the board as its self-test states it, e.g.
        ``"01-29-2008"`` (read from the board once per connection)."""
        if self._firmware is None:
            self._firmware = _firmware_of_report(self.self_test())
        return self._firmware

    def firmware_at_least(self, month, day, year):
        """True when the firmware date the driver read on connecting is this date or later."""
        self._check_thread("firmware_at_least")
        return bool(_runtime.library().Pub_IsFirmwareVersionGreaterThanEqualTo(
            self._slot.pobj, int(month), int(day), int(year)))

    def test_pins(self):
        """Runs the board's pin test; a fault raises :class:`RavixError` with code 25 (``IO_ERROR``)."""
        self._run("test_pins", "Pub_TestPins")

    def set_network(self, ip, mask, gateway, dhcp_timeout):
        """Stores new network settings on the board (dotted addresses, DHCP
        time-out in seconds) together with its input range; the board takes
        them up itself, so reconnect afterwards."""
        args = (_ipv4(ip, "ip"), _ipv4(mask, "mask"), _ipv4(gateway, "gateway"), _byte(dhcp_timeout, "dhcp_timeout"))
        self._run("set_network", "Pub_SetNewIPAddr", *args)

    # ---- error log ----------------------------------------------------------

    def error_log(self):
        """The board's error log rendered as text by the driver (its first
        record, the log's own header entry, is left out)."""
        buf = ctypes.create_string_buffer(_ERROR_LOG_TEXT_BYTES)
        size, percent = ctypes.c_int32(len(buf)), ctypes.c_uint8()
        self._run("error_log", "Pub_GetErrorLogsStr", buf, ctypes.byref(size), ctypes.byref(percent))
        return buf.value.decode("latin-1")

    def error_records(self):
        """Every record of the board's error log as ``(month, day, hour,
        minute, second, code, data, text)`` tuples."""
        records = (_records.ERROR_RECORD * 1000)()
        count = ctypes.c_uint32()
        self._run("error_records", "Pub_GetErrorLogs", records, ctypes.byref(count))
        out = []
        for r in records[:min(count.value, 1000)]:
            text = bytes(r.szText[:r.bTextLen]).decode("latin-1")
            out.append((r.bMonth, r.bDay, r.bHour, r.bMinute, r.bSecond, r.bErrorCode, r.ulErrorData, text))
        return out

    def reset_error_log(self):
        """Clears the board's error log."""
        self._run("reset_error_log", "Pub_ResetErrorLogs")

    def enable_error_log(self):
        """Switches the board's own error logging on."""
        self._run("enable_error_log", "Pub_EnableErrorLog")

    def disable_error_log(self):
        """Switches the board's own error logging off."""
        self._run("disable_error_log", "Pub_DisableErrorLog")

    # ---- raw protocol -------------------------------------------------------

    def send_command(self, code, data=b""):
        """Sends a raw command frame and checks the board's echo (for board
        commands the package has no method for)."""
        _byte(code, "command")
        data = bytes(data)
        if len(data) > 252:
            raise ValueError("a command carries at most 252 data bytes")
        self._run("send_command", "Pub_SendCmd", code, data or None, len(data))

    def receive_response(self, length):
        """Reads a raw reply of ``length`` bytes (its last byte the checksum the driver checks)."""
        if not isinstance(length, int) or not 1 <= length <= 2048:
            raise ValueError("a reply is 1..2048 bytes")
        buf = ctypes.create_string_buffer(length)
        self._run("receive_response", "Pub_RecvResponse", buf, length)
        return buf.raw

    # ---- scans --------------------------------------------------------------

    def _scan_rate(self, rate):
        if rate is not None:
            return self.set_rate(rate)
        if self._rate is None:
            return self.set_rate(DEFAULT_RATE)
        return self._rate

    def _rate_to_ask(self, rate):
        """The conversion rate a scan will ask for, checked, before anything is sent."""
        if rate is not None:
            return _rate_value(rate)
        return DEFAULT_RATE if self._rate is None else self._rate

    def _check_no_scan(self, command):
        self._check_thread(command)
        if self._scan is not None:
            raise RuntimeError("ravix: board %s is already scanning; stop that scan first" % self.label)

    def scan(self, channel=None, channels=None, calibration=False, rate=None, average=1, trigger=None,
             block=None, timeout=10.0):
        """Starts a scan and returns it as a :class:`ravix.scan.ChannelScan`.

        ``channel=n``: a single-channel scan of channel 0..7.
        ``channels=N``: a multi-channel scan of N positions 1..4 (inputs AD0,
        AD1, AD6, AD7 in this order); with ``calibration=True`` (N 2..4) the
        last position reads the offset channel AD7 and is subtracted from the
        others.  ``rate``: conversions per second (default: the rate last set,
        else 100).  ``average``: running-average length (0 or 1: none).
        ``trigger=(input, "rising"|"falling")``: scans count from the first
        edge on that digital input (in the callback modes the package drops
        the scans before it; the driver's statistics still saw them).  ``block``: scans per iterated block
        (default about 0.1 s of scans).  ``timeout``: seconds without data
        before waiting raises :class:`TimeoutError` (None: no limit).
        Every argument is checked before anything is sent to the board.
        """
        self._check_no_scan("scan")
        scan_type, arg, rows, names = _channel_plan(channel, channels, calibration)
        _byte(average, "average")
        trig = parse_trigger(trigger)
        self._rate_to_ask(rate)
        scan = ChannelScan(self, scan_type, arg, rows, names, block, timeout, trigger=trig)
        fixed_rate = self._scan_rate(rate)
        lib = _runtime.library()
        callback = _runtime.is_callback_mode(self.mode)
        lib.Pub_ResetScanDataObj(self._slot.pobj, scan_type, arg, average, fixed_rate)
        if trig is None or callback:
            self._run("scan", "Pub_StartScan", scan_type, arg)
        else:
            self._run("scan", "Pub_TrigStartScan", scan_type, arg, trig[0], trig[1])
        scan._started()
        return scan

    def extended_scan(self, ad0=None, ad1=None, ad6=False, ad7=False, calibration=False, mux_inverted=False,
                      rate=None, average=1, trigger=None, block=None, timeout=10.0):
        """Starts an extended scan over multiplexed sub-channels and returns
        it as a :class:`ravix.scan.ExtendedScan`.

        ``ad0``, ``ad1``: the sub-channels of each multiplexed input as a
        range within 0..15 (``range(0, 4)`` is 0 to 3), a single sub-channel,
        or None; ``ad6``, ``ad7``: include the direct inputs.  The columns
        follow the table: AD0's sub-channels, AD1's, AD6, AD7.  With
        ``calibration`` AD6 and AD7 are always included and the offset input
        AD7 is subtracted from every other entry.  Averaging is in counts
        (``average`` 255: none).  The other arguments are those of :meth:`scan`.
        Needs a polled delivery mode (Timer or EventThread-Timer).
        """
        self._check_no_scan("extended_scan")
        if _runtime.is_callback_mode(self.mode):
            raise RuntimeError("ravix: extended scans need a polled delivery mode (Timer or EventThread-Timer); "
                               "board %s uses %s" % (self.label, self.mode))
        (a0, a0e, a1, a1e, ad6, ad7), entries = _extended_plan(ad0, ad1, ad6, ad7, calibration)
        _byte(average, "average")
        trig = parse_trigger(trigger)
        self._rate_to_ask(rate)
        scan_type = _records.EXTENDED_CALIB_SCAN if calibration else _records.EXTENDED_SCAN
        scan = ExtendedScan(self, scan_type, entries, block, timeout)
        fixed_rate = self._scan_rate(rate)
        lib = _runtime.library()
        pobj = self._slot.pobj
        # The reset with the extended type also restarts the extended averages and statistics.
        lib.Pub_ResetScanDataObj(pobj, scan_type, len(entries), average, fixed_rate)
        args = (a0, a0e if a0 >= 0 else 0, a1, a1e if a1 >= 0 else 0, int(ad6), int(ad7), int(calibration),
                int(bool(mux_inverted)))
        if trig is None:
            started, export = lib.Pub_ExtendedScan(pobj, *args), "Pub_ExtendedScan"
        else:
            started, export = lib.Pub_TrigExtendedScan(pobj, *args, trig[0], trig[1]), "Pub_TrigExtendedScan"
        if not started:
            raise RavixError(lib.Pub_GetLastError(pobj), self.label, "extended_scan", export)
        scan._started()
        return scan

    def acquire(self, seconds=None, scans=None, **scan_options):
        """Runs a scan for ``scans`` scans, or for ``seconds`` at its scan rate,
        and returns the volts as an array of shape (scans, columns).

        ``scan_options`` are those of :meth:`scan`, or of :meth:`extended_scan`
        when any of ``ad0``, ``ad1``, ``ad6``, ``ad7`` is given.  ``scans`` is
        a whole number above 0, ``seconds`` a finite number above 0; a request
        whose arrays would not fit in the memory available raises
        :class:`ValueError` before anything is sent (:meth:`scan` hands out
        the scans of a run of any length block by block).
        """
        if (seconds is None) == (scans is None):
            raise TypeError("acquire() takes seconds=S or scans=N")
        extended = any(k in scan_options for k in ("ad0", "ad1", "ad6", "ad7"))
        start = self.extended_scan if extended else self.scan
        self._check_no_scan("acquire")
        # The shape of the arrays, and the scan rate the board will run at
        # (a multi-channel or extended scan takes five conversions a point).
        plan = {k: scan_options[k] for k in ("channel", "channels", "ad0", "ad1", "ad6", "ad7", "calibration")
                if k in scan_options}
        if extended:
            plan.pop("channel", None)
            plan.pop("channels", None)
            columns = len(_extended_plan(**plan)[1])
            conversions_per_scan = 5 * columns
        else:
            rows = _channel_plan(**plan)[2]
            columns = len(rows)
            conversions_per_scan = 1 if plan.get("channel") is not None else 5 * columns
        rate = min(max(self._rate_to_ask(scan_options.get("rate")), 10.0), 1000.0)
        if scans is not None:
            scans = whole_above_zero(scans, "scans")
            request = "acquire(scans=%d)" % scans
        else:
            seconds = positive_seconds(seconds, "seconds")
            request = "acquire(seconds=%r)" % seconds
            scans = max(1, int(round(seconds * rate / conversions_per_scan)))
        check_array_fits(request, scans, columns)
        with start(**scan_options) as running:
            if seconds is not None:
                return running.read(seconds=seconds).volts
            return running.read(scans=scans).volts

    @property
    def scanning(self):
        """The running scan, or None."""
        return self._scan

    def scan_time(self):
        """``(start, stop, seconds)`` of the last scan by the board's clock
        (texts ``"mm/dd/yyyy hh:mm:ss"``); firmware from 08-01-2006 on."""
        start, stop = ctypes.create_string_buffer(32), ctypes.create_string_buffer(32)
        seconds = ctypes.c_double()
        self._run("scan_time", "Pub_GetScanTime", start, stop, ctypes.byref(seconds))
        return start.value.decode("ascii"), stop.value.decode("ascii"), seconds.value
