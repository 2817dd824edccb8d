"""Ravix for Python: Vorla data-acquisition boards as objects, scans as NumPy arrays.

The package loads the driver ``libravix.so`` (beside the package's install,
in the prefix's ``lib/``, or where ``RAVIX_LIBRARY`` points) through ctypes::

    import ravix

    with ravix.Board("192.168.1.10") as board:
        board.set_rate(100)
        volts, inputs = board.read()
        data = board.acquire(seconds=10, channel=0)     # array (scans, 1)

Errors of the driver and the board raise :class:`RavixError`.
"""

from . import _runtime
from ._records import (
    DISCONNECTED,
    ERROR_RECORD,
    EXTENDED_CALIB_SCAN,
    EXTENDED_SCAN,
    FULL_SCALE_VOLTS,
    MAX_BOARDS,
    MAX_DATA_POINTS,
    MULTI_CHANNEL_CALIB_SCAN,
    MULTI_CHANNEL_SCAN,
    SINGLE_CHANNEL_SCAN,
    SSCAN_OBJ,
    SSCAN_VOLTS_BUFF,
    STOP_SCAN,
    count_to_volts,
    volts_per_count,
)
from .batch import Batch, decode_batch
from .board import Board
from .errors import RavixError, error_name
from .recording import BoardRecording, Recording, open_recording
from .scan import Block, ChannelScan, ExtendedScan, Scan, entry_name

__all__ = [
    "Batch", "decode_batch", "Board", "Block", "BoardRecording", "Recording", "open_recording",
    "ChannelScan", "ExtendedScan", "RavixError", "Scan",
    "MODES", "error_name", "entry_name", "library_path", "set_thread_priority",
    "count_to_volts", "volts_per_count", "FULL_SCALE_VOLTS", "MAX_BOARDS", "MAX_DATA_POINTS",
    "SSCAN_OBJ", "SSCAN_VOLTS_BUFF", "ERROR_RECORD",
    "SINGLE_CHANNEL_SCAN", "MULTI_CHANNEL_SCAN", "MULTI_CHANNEL_CALIB_SCAN", "STOP_SCAN",
    "EXTENDED_SCAN", "EXTENDED_CALIB_SCAN", "DISCONNECTED",
]

#: The delivery modes a :class:`Board` can use.
MODES = tuple(_runtime.MODES)


def library_path():
    """The path of the loaded ``libravix.so`` (loads it on first use)."""
    return str(_runtime.library().path)


def set_thread_priority(which, level):
    """Sets the priority of the driver's poll thread (``which`` 0) or network
    event thread (``which`` 1); ``level`` as the driver takes it."""
    code = _runtime.library().Pub_SetThreadPriority(which, level)
    if code != 0:
        raise RavixError(code, "-", "set_thread_priority", "Pub_SetThreadPriority")
