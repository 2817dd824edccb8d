"""The driver's records, codes and limits, laid out as in ``ravix.h``.

The records are a fixed memory interface shared with ``libravix.so``: 4-byte
packing, so the doubles are NOT 8-byte aligned.  ``tests/test_records.py``
checks every size and offset against the C compiler's.
"""

import ctypes

MAX_DATA_POINTS = 255
MAX_BOARDS = 64
MAX_CHAN_ROWS = 8

# Board states.
IDLE = 0
COMMAND_IN_PROGRESS = 1
SCANNING = 2
DISCONNECTED = 10

# Result codes the package treats by name.
OK = 0
INVALID_ARGUMENT = 4
INVALID_COMMAND = 10
NO_ECHO_COMMAND = 11
PENDING = 13
INVALID_STATE = 18
NOT_CONNECTED = 23
IO_ERROR = 25

# Scan types; each is also the board command that starts the scan.
SINGLE_CHANNEL_SCAN = 0x87
MULTI_CHANNEL_SCAN = 0x88
MULTI_CHANNEL_CALIB_SCAN = 0x89
STOP_SCAN = 0x8A
EXTENDED_SCAN = 0xA2
EXTENDED_CALIB_SCAN = 0xA3


class SSCAN_OBJ(ctypes.Structure):
    """One board's scan description, raw points, flags and counters (1332 bytes)."""

    _pack_ = 4
    _fields_ = [
        ("lRawCounts", ctypes.c_int32 * MAX_DATA_POINTS),
        ("bDigIn", ctypes.c_uint8 * MAX_DATA_POINTS),
        ("bScanType", ctypes.c_uint8),
        ("bNumOfDataChan", ctypes.c_uint8),
        ("bSelChanOrNumOfChan", ctypes.c_uint8),
        ("bAvg", ctypes.c_uint8),
        ("bRunningChkSum", ctypes.c_uint8),
        ("bChkSumError", ctypes.c_uint8),
        ("bBufferOverflow", ctypes.c_uint8),
        ("bADChipCorrupted", ctypes.c_uint8),
        ("bReserved1", ctypes.c_uint8),
        ("ulScansCompleted", ctypes.c_uint32),
        ("bEffBitsSamples", ctypes.c_uint8),
        ("bReserved2", ctypes.c_uint8 * 3),
        ("fRate", ctypes.c_double),
        ("fScanRate", ctypes.c_double),
        ("bScanStopped", ctypes.c_uint8),
        ("bChanSettled", ctypes.c_uint8),
        ("bADRange", ctypes.c_uint8),
        ("bBoardCfg", ctypes.c_uint8 * 3),
        ("bRateInfo", ctypes.c_uint8 * 6),
        ("ulRecvDataPoints", ctypes.c_uint32),
        ("lBoardIndex", ctypes.c_int32),
        ("bNewData", ctypes.c_uint8),
        ("bReserved3", ctypes.c_uint8 * 3),
    ]


class SSCAN_VOLTS_BUFF(ctypes.Structure):
    """One board's volts and statistics (49376 bytes); [8][255] arrays are channel-major."""

    _pack_ = 4
    _fields_ = [
        ("fVolts", (ctypes.c_double * MAX_DATA_POINTS) * MAX_CHAN_ROWS),
        ("fMax", ctypes.c_double * MAX_CHAN_ROWS),
        ("fMin", ctypes.c_double * MAX_CHAN_ROWS),
        ("fAvgBuff", (ctypes.c_double * MAX_DATA_POINTS) * MAX_CHAN_ROWS),
        ("fAvgSum", ctypes.c_double * MAX_CHAN_ROWS),
        ("fSDBuff", (ctypes.c_double * MAX_DATA_POINTS) * MAX_CHAN_ROWS),
        ("fEffBits", ctypes.c_double * MAX_CHAN_ROWS),
        ("fStdDev", ctypes.c_double * MAX_CHAN_ROWS),
        ("fSDSum", ctypes.c_double * MAX_CHAN_ROWS),
        ("lSDCnt", ctypes.c_int32 * MAX_CHAN_ROWS),
    ]


class ERROR_RECORD(ctypes.Structure):
    """One decoded record of a board's error log (272 bytes)."""

    _pack_ = 4
    _fields_ = [
        ("bMonth", ctypes.c_uint8),
        ("bDay", ctypes.c_uint8),
        ("bHour", ctypes.c_uint8),
        ("bMinute", ctypes.c_uint8),
        ("bSecond", ctypes.c_uint8),
        ("bReserved", ctypes.c_uint8 * 3),
        ("ulErrorData", ctypes.c_uint32),
        ("bErrorCode", ctypes.c_uint8),
        ("bTextLen", ctypes.c_uint8),
        ("szText", ctypes.c_char * 258),  # not terminated by the transfer
    ]


RECORD_TYPES = (SSCAN_OBJ, SSCAN_VOLTS_BUFF, ERROR_RECORD)

# Each input-range code's full scale as the board reports it, and the volts
# one count is worth (codes above 7 scale as code 0).  The driver's table is
# the C++ one; tests/test_records.py checks this copy against it.
_RANGES = {
    0: (5.0, 5.9604645e-7),
    1: (5.0, 5.9604645e-7),
    2: (1.0, 5.9604645e-7 * 0.2),
    3: (0.1, 0.1 / 8388608.0),
    4: (0.2, 0.2 / 8388608.0),
    5: (0.045, 0.045 / 8388608.0),
    6: (7.0, 8.3446503e-7),
    7: (2.0, 2.0 / 8388608.0),
}
FULL_SCALE_VOLTS = {code: full_scale for code, (full_scale, _) in _RANGES.items()}
MID_SCALE_COUNT = 0x800000


def volts_per_count(range_code):
    """The size of one count in volts for an input-range code, as the driver converts."""
    return _RANGES.get(range_code, _RANGES[0])[1]


def count_to_volts(count, range_code):
    """Volts of a raw 24-bit offset-binary count (0x800000 = 0 V), as the driver converts."""
    return (count - MID_SCALE_COUNT) * volts_per_count(range_code)
