"""A "Ravix.cfg" beside the driver that is no regular file (a FIFO nobody
writes, a folder) is no file at all: neither the package nor the command-line
tool hangs in the driver's load, and both still say why a board is not there."""

import os
import shutil
import socket
import subprocess
import sys

import pytest

# Far above a load and a refused connection; a client stuck on the FIFO
# waits for ever and is ended here.
DEADLINE_S = 20


@pytest.fixture
def refused_port():
    """A port bound but never listened on: a connection to it is refused, and
    no other test's board can take it meanwhile."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        yield s.getsockname()[1]


@pytest.fixture(params=["fifo", "folder"])
def driver_folder(request, tmp_path):
    """A copy of the driver with an unreadable kind of "Ravix.cfg" beside it."""
    shutil.copy(os.environ["RAVIX_LIBRARY"], tmp_path / "libravix.so")
    cfg = tmp_path / "Ravix.cfg"
    if request.param == "fifo":
        os.mkfifo(cfg)
    else:
        cfg.mkdir()
    return tmp_path


def run(argv, env):
    try:
        return subprocess.run(argv, env=env, capture_output=True, text=True, timeout=DEADLINE_S)
    except subprocess.TimeoutExpired:
        pytest.fail("%s still running after %d s: the driver's load waits on Ravix.cfg" % (argv[0], DEADLINE_S))


def test_the_package_loads_and_says_why(driver_folder, refused_port):
    port = refused_port
    code = (
        "import ravix\n"
        "try:\n"
        "    with ravix.Board('127.0.0.1', port=%d, connect_timeout=2):\n"
        "        pass\n"
        "except ravix.RavixError as e:\n"
        "    print('reason', e.reason)\n" % port
    )
    env = dict(os.environ, RAVIX_LIBRARY=str(driver_folder / "libravix.so"))
    result = run([sys.executable, "-c", code], env)
    assert result.returncode == 0, result.stderr
    assert "reason refused" in result.stdout


def test_the_tool_loads_and_says_why(driver_folder, refused_port):
    port = refused_port
    # The tool finds the copy first, before the one its build names.
    env = dict(os.environ, LD_LIBRARY_PATH=str(driver_folder))
    result = run([os.environ["RAVIX_CLI"], "info", "127.0.0.1:%d" % port], env)
    assert result.returncode == 1, result.stderr
    assert "connection refused" in result.stderr
