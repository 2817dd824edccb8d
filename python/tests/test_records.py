"""The ctypes declarations against the C compiler's layout of ravix.h, and
the bindings against the header's list of exports."""

import ctypes
import os
import pathlib
import re
import shutil
import subprocess

import pytest

import ravix
from ravix import _library, _records, _runtime
from ravix.board import range_code_of_report

HEADER = pathlib.Path(os.environ.get("RAVIX_HEADER", pathlib.Path(__file__).resolve().parents[2]
                                     / "include" / "ravix" / "ravix.h"))


@pytest.fixture(scope="module")
def c_layout(tmp_path_factory):
    """{"SSCAN_OBJ": size, "SSCAN_OBJ.fRate": offset, ...} from the C compiler."""
    probe = os.environ.get("RAVIX_LAYOUT_PROBE")
    if not probe:
        cc = shutil.which("cc")
        if not cc:
            pytest.skip("neither RAVIX_LAYOUT_PROBE nor a C compiler to build the layout probe")
        probe = str(tmp_path_factory.mktemp("probe") / "record_layout")
        subprocess.run([cc, "-I", str(HEADER.parents[1]), str(pathlib.Path(__file__).with_name("record_layout.c")),
                        "-o", probe], check=True)
    out = subprocess.run([probe], check=True, capture_output=True, text=True).stdout
    return {name: int(value) for name, value in (line.split() for line in out.splitlines())}


@pytest.mark.parametrize("record", _records.RECORD_TYPES, ids=lambda r: r.__name__)
def test_record_layout_matches_c(record, c_layout):
    name = record.__name__
    assert ctypes.sizeof(record) == c_layout[name]
    c_fields = {k.split(".", 1)[1]: v for k, v in c_layout.items() if k.startswith(name + ".")}
    py_fields = {f[0]: getattr(record, f[0]).offset for f in record._fields_}
    assert py_fields == c_fields


def test_range_table_matches_cpp():
    probe = os.environ.get("RAVIX_RANGE_PROBE")
    if not probe:
        pytest.skip("RAVIX_RANGE_PROBE names no build of the C++ range table (ctest sets it)")
    lines = subprocess.run([probe], check=True, capture_output=True, text=True).stdout.split("\n")
    assert lines[256] == "mid %d" % _records.MID_SCALE_COUNT
    for line in lines[:256]:
        code, per_count, full_scale = line.split()
        code = int(code)
        assert ravix.volts_per_count(code) == float(per_count), code
        assert _records.FULL_SCALE_VOLTS.get(code, _records.FULL_SCALE_VOLTS[0]) == float(full_scale), code
    assert sorted(_records.FULL_SCALE_VOLTS) == list(range(8))


def test_documented_sizes():
    # The sizes the driver's interface promises; 8-byte aligned doubles would
    # shift fRate and everything after it.
    assert [ctypes.sizeof(r) for r in _records.RECORD_TYPES] == [1332, 49376, 272]
    assert _records.SSCAN_OBJ.fRate.offset == 1292
    assert _records.SSCAN_VOLTS_BUFF.lSDCnt.offset == 49344


def header_exports():
    """{name: (result type, number of arguments)} of every RAVIX_API function in ravix.h."""
    text = re.sub(r"/\*.*?\*/", "", HEADER.read_text(), flags=re.S)
    found = {}
    for m in re.finditer(r"RAVIX_API\s+(?!extern)([\w\s\*]+?)\s*\b(\w+)\s*\(([^;]*?)\)\s*;", text, flags=re.S):
        result, name, args = m.group(1).strip(), m.group(2), m.group(3).strip()
        # Function-pointer arguments hold parentheses of their own.
        depth, count = 0, 1 if args and args != "void" else 0
        for ch in args:
            depth += ch == "("
            depth -= ch == ")"
            count += ch == "," and depth == 0
        found[name] = (result, count)
    return found


def test_every_export_is_bound_with_its_types():
    exports = header_exports()
    assert len(exports) == 44, sorted(exports)
    assert set(_library.EXPORTS) == set(exports)
    results = {"bool": ctypes.c_bool, "int": ctypes.c_int, "void": None}
    lib = _runtime.library()
    for name, (result, count) in exports.items():
        function = getattr(lib, name)
        assert function.restype is results[result], name
        assert function.argtypes is not None and len(function.argtypes) == count, name


def test_error_names_come_from_the_driver():
    names = _runtime.library().error_names
    assert len(names) == 24
    assert names[0] == "OK" and names[13] == "PENDING" and names[23] == "NOT_CONNECTED"
    assert names[11] == " "
    assert ravix.error_name(11) == "NO_ECHO_COMMAND"
    assert ravix.error_name(25) == "IO_ERROR"
    assert ravix.error_name(99) == "board status 99"


def test_missing_library_says_where_it_looked(tmp_path):
    env = dict(os.environ, RAVIX_LIBRARY=str(tmp_path / "nowhere" / "libravix.so"))
    run = subprocess.run([os.sys.executable, "-c", "import ravix; ravix.library_path()"], env=env,
                         capture_output=True, text=True)
    assert run.returncode != 0
    assert "libravix.so not found" in run.stderr and str(tmp_path / "nowhere") in run.stderr


@pytest.mark.parametrize("line, code", [
    ("A/D Full scale: 5.0", 1), ("A/D Full scale: 1.0", 2), ("A/D Full scale: 0.1", 3), ("A/D Full scale: 0.2", 4),
    ("A/D Full scale: 0.045", 5), ("A/D Full scale: 7.0", 6), ("A/D Full scale: 2.0", 7),
    ("A/D Full scale: 3.3", None), ("A/D Full scale:", None), ("no such line", None),
])
def test_input_range_code_of_a_self_test_report(line, code):
    report = "FIRMWARE VERSION 01-29-2008\n%s\nDone\n" % line
    assert range_code_of_report(report) == code
