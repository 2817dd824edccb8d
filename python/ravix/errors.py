"""The package's exception for every failure the driver reports."""

from . import _records

# Names of the board's own status bytes that lie outside the driver's table.
_BOARD_STATUS_NAMES = {_records.IO_ERROR: "IO_ERROR"}


def error_name(code, names=None):
    """The driver's name of a result code: ``DLL_Error_msg[code]``, or the
    board's own name for a status outside that table (25 is ``IO_ERROR``)."""
    if names is None:
        from . import _runtime
        names = _runtime.library().error_names
    if 0 <= code < len(names):
        name = names[code]
        # Code 11 is named by a single blank; say what it means instead.
        return "NO_ECHO_COMMAND" if code == _records.NO_ECHO_COMMAND and not name.strip() else name
    return _BOARD_STATUS_NAMES.get(code, "board status %d" % code)


class RavixError(Exception):
    """A command that the driver or the board refused or could not complete.

    Attributes:
        code: the driver's result code (for example 23, the link is down).
        name: the driver's name for the code (``DLL_Error_msg``), e.g. ``"NOT_CONNECTED"``.
        address: the board's address as ``"host:port"``.
        command: the package's method that failed, e.g. ``"set_rate"``.
        export: the driver export that returned the code, e.g. ``"Pub_SetRate"``.
        detail: what happened in words, or None.
        reason: why a connection failed, or None for other failures:
            ``"unresolved"`` (the address does not resolve), ``"refused"``
            (nothing listens on the port), ``"timeout"`` (no answer to a
            connection within ``connect_timeout``), ``"unreachable"`` (the
            network has no way to the board), ``"no-answer"`` (the board took
            the connection but did not answer), ``"failed"`` (the driver could
            not connect for another reason).
    """

    def __init__(self, code, address, command, export, detail=None, reason=None):
        self.code = code
        self.reason = reason
        self.name = error_name(code)
        self.address = address
        self.command = command
        self.export = export
        self.detail = detail
        text = "%s on board %s failed: %d %s (%s)" % (command, address, code, self.name, export)
        if detail:
            text += ": " + detail
        super().__init__(text)
