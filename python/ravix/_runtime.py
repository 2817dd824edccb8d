"""Process-wide state: the loaded driver, its registry slots, the scan-data
callback and the pumping of the driver's per-thread message queue.

The driver never frees a registry slot before ``Pub_Exit`` and allows 64, so
the package keeps every record pair it registered and lends a closed board's
pair to the next board of the same delivery mode (a slot's mode cannot be
undone once chosen).
"""

import atexit
import ctypes
import select
import threading
import time

from . import _library, _records

# Delivery modes: name -> (network event thread, callback delivery).
MODES = {
    "Timer": (False, False),
    "Callback": (False, True),
    "EventThread-Timer": (True, False),
    "EvenThread-Callback": (True, True),
}
# The method's name is "EvenThread-Callback" everywhere (the operator
# program, ravix, stored settings); the spelling with "Event" is taken too.
MODE_ALIASES = {"EventThread-Callback": "EvenThread-Callback"}

_lock = threading.RLock()
_lib = None
_slots = []          # every registered slot, in registry order
_exited = False
# The thread that started each callback mechanism: the driver runs the
# 50 ms timer and the notification sink on it, for every board of the mode.
_callback_threads = {}
_local = threading.local()


def library():
    """The loaded driver (loaded on first use)."""
    global _lib
    if _lib is None:
        with _lock:
            if _lib is None:
                _lib = _library.load()
                atexit.register(shutdown)
    return _lib


def canonical_mode(mode):
    """The delivery mode's canonical name; ValueError for an unknown one."""
    mode = MODE_ALIASES.get(mode, mode)
    if mode not in MODES:
        raise ValueError("unknown delivery mode %r (one of %s)" % (mode, ", ".join(MODES)))
    return mode


def is_callback_mode(mode):
    return MODES[mode][1]


class Slot:
    """One registered record pair and the delivery mode chosen for it."""

    def __init__(self, mode):
        self.mode = mode
        self.obj = _records.SSCAN_OBJ()
        self.volts = _records.SSCAN_VOLTS_BUFF()
        self.pobj = ctypes.pointer(self.obj)
        self.pvolts = ctypes.pointer(self.volts)
        self.user = None      # the Board holding the slot
        self.receiver = None  # callback modes: takes each delivery of a running scan


def _callback_key(mode):
    return "sink" if MODES[mode][0] else "timer"


def _register(mode):
    lib = library()
    slot = Slot(mode)
    if not lib.Pub_PtrTransfer(slot.pvolts, slot.pobj):
        raise RuntimeError("ravix: the driver refused another board: it holds at most %d boards per process "
                           "(%d registered)" % (_records.MAX_BOARDS, len(_slots)))
    event_thread, callback = MODES[mode]
    if event_thread and not lib.Pub_NetworkEventThread(slot.pobj):
        raise RuntimeError("ravix: the driver could not start its network event thread")
    if callback:
        if not lib.Pub_SetCallBackFunc(slot.pobj, _CALLBACK):
            raise RuntimeError("ravix: the driver refused the scan-data callback")
        _callback_threads.setdefault(_callback_key(mode), threading.get_ident())
    elif not lib.Pub_NoCallback(slot.pobj):
        raise RuntimeError("ravix: the driver could not start polled delivery")
    _slots.append(slot)
    return slot


def acquire_slot(mode, user):
    """A record pair in this mode for a board about to connect."""
    with _lock:
        if _exited:
            raise RuntimeError("ravix: the driver has been shut down (interpreter exit)")
        library()
        if is_callback_mode(mode):
            owner = _callback_threads.get(_callback_key(mode))
            if owner is not None and owner != threading.get_ident():
                raise RuntimeError(
                    "ravix: mode %s delivers scan data on the thread that first used it (thread %d); "
                    "use that thread, or a polled mode (Timer, EventThread-Timer) on this one" % (mode, owner))
        for slot in _slots:
            if slot.user is None and slot.mode == mode:
                break
        else:
            if len(_slots) >= _records.MAX_BOARDS:
                raise RuntimeError(
                    "ravix: the driver holds at most %d boards per process and all are registered "
                    "(%d open; a closed board's slot is reused only by a board of the same mode, here: %s)"
                    % (_records.MAX_BOARDS, sum(s.user is not None for s in _slots),
                       ", ".join(sorted({s.mode for s in _slots if s.user is None})) or "none free"))
            slot = _register(mode)
        # As on a fresh registration: the range code is the rate reply's.
        slot.obj.bADRange = 0
        slot.obj.bNewData = 0
        slot.user = user
        return slot


def release_slot(slot):
    with _lock:
        slot.receiver = None
        slot.user = None


@_library.CALLBACK
def _CALLBACK():
    # Called by the driver inside ravix_pump_messages (or a driver call that
    # pumps) on the thread that registered it; finds its boards by bNewData.
    for slot in _slots:
        obj = slot.obj
        if not obj.bNewData:
            continue
        obj.bNewData = 0
        receiver = slot.receiver
        if receiver is not None:
            receiver()


def message_fd():
    """The calling thread's message-queue descriptor (readable when work is queued)."""
    fd = getattr(_local, "fd", None)
    if fd is None:
        fd = _local.fd = library().ravix_message_fd()
    return fd


def pump(timeout):
    """Waits up to ``timeout`` seconds for the calling thread's queue, then
    dispatches what it holds (timers, notifications, callbacks)."""
    lib = library()
    fd = message_fd()
    if timeout > 0:
        if fd >= 0:
            select.select([fd], [], [], timeout)
        else:
            time.sleep(timeout)
    return lib.ravix_pump_messages()


def shutdown():
    """Closes every board still open and ends the driver (at interpreter exit)."""
    global _exited
    with _lock:
        if _lib is None or _exited:
            return
        _exited = True
        for slot in _slots:
            if slot.user is not None:
                _lib.Pub_CloseConnection(slot.pobj)
        _lib.Pub_Exit()
        # Whatever the timer or the sink posted before they ended.
        while _lib.ravix_pump_messages() > 0:
            pass
