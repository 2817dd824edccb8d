"""Simulated boards for the package's tests: each test starts its own
vorla-sim on ephemeral loopback ports (RAVIX_SIM names the program)."""

import ctypes
import os
import re
import signal
import subprocess
import time

import pytest

MODES = ("Timer", "Callback", "EventThread-Timer", "EvenThread-Callback")


def _end_with_parent():
    # A test process that dies (a sanitizer's abort, say) takes its boards along.
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class SimProcess:
    """One vorla-sim process serving ``boards`` boards, its output in a file."""

    def __init__(self, program, folder, args, boards):
        self.out_path = folder / ("vorla-sim-%d.out" % id(self))
        argv = [program]
        for _ in range(boards):
            argv += ["--board", "127.0.0.1:0"]
        argv += [str(a) for a in args]
        self._out = open(self.out_path, "w")
        self.proc = subprocess.Popen(argv, stdout=self._out, stderr=subprocess.STDOUT, preexec_fn=_end_with_parent)
        try:
            self.ports = self._wait_for_ports(boards)
        except BaseException:
            self.stop()
            raise

    def _wait_for_ports(self, boards):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            text = self.output()
            if re.search(r"boards? running", text):
                return [int(p) for p in re.findall(r"listening on 127\.0\.0\.1:(\d+)", text)]
            if self.proc.poll() is not None:
                raise RuntimeError("vorla-sim ended with %d: %s" % (self.proc.returncode, text))
            time.sleep(0.02)
        raise RuntimeError("vorla-sim did not start its %d boards: %s" % (boards, self.output()))

    @property
    def port(self):
        return self.ports[0]

    def output(self):
        return self.out_path.read_text(errors="replace")

    def frames(self, command):
        """The data bytes of every frame with this command code the board
        received (needs --verbose): frames are code, length, data, checksum."""
        found = []
        for line in self.output().splitlines():
            parts = line.split()
            if parts and parts[0].startswith("["):
                parts = parts[1:]   # "[address:port]" of the board
            if len(parts) >= 4 and parts[0] == "rx" and int(parts[1], 16) == command:
                found.append([int(b, 16) for b in parts[3:-1]])
        return found

    def wait_for_frames(self, command, count, timeout=10.0):
        """The frames with this code once at least ``count`` have been
        reported (the board writes its lines just after it answers)."""
        deadline = time.monotonic() + timeout
        while True:
            found = self.frames(command)
            if len(found) >= count or time.monotonic() > deadline:
                return found
            time.sleep(0.01)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self._out.close()


@pytest.fixture
def sim(tmp_path):
    """``sim(*options, boards=1)`` starts vorla-sim with these options; stopped after the test."""
    program = os.environ.get("RAVIX_SIM")
    if not program:
        pytest.skip("RAVIX_SIM is not set to the vorla-sim program (CTest sets it)")
    started = []

    def start(*args, boards=1):
        p = SimProcess(program, tmp_path, args, boards)
        started.append(p)
        return p

    yield start
    for p in started:
        p.stop()


def pytest_generate_tests(metafunc):
    """A test taking ``mode`` runs in each delivery mode under test
    (RAVIX_TEST_MODE, or all four); ``polled_mode`` only in the polled ones."""
    wanted = os.environ.get("RAVIX_TEST_MODE")
    modes = (wanted,) if wanted else MODES
    if "mode" in metafunc.fixturenames:
        metafunc.parametrize("mode", modes)
    if "polled_mode" in metafunc.fixturenames:
        metafunc.parametrize("polled_mode", [m for m in modes if "Callback" not in m])


def pytest_configure(config):
    config.addinivalue_line("markers", "slow: waits out one of the driver's real limits (about 25 s)")
