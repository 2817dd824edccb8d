"""ravix scan --publish through a real Mosquitto broker: every row once and
in order, the retained settings, a broker restart with and without room in
the queue, refused logins and certificates, TLS, the last will; and
decode_batch against the documented layout."""

import csv
import datetime
import json
import re
import signal
import socket
import struct
import subprocess
import threading
import tracemalloc

import numpy as np
import pytest

import ravix
from mqtt_broker import Broker, Subscriber, ravix_cli  # noqa: F401  (fixture)

VOLTS_PER_COUNT = 5.9604645e-7   # the +-5 V range
A, B, C, D = 0x900000, 0x700000, 0x812345, 0x800400


def volts(count):
    return (count - 0x800000) * VOLTS_PER_COUNT


@pytest.fixture
def broker(tmp_path):
    b = Broker(tmp_path)
    yield b
    b.stop()


def statuses(sub, board):
    """The counters a board published, oldest first ("offline" left out)."""
    return [json.loads(p) for _, p in sub.received(board + "/status") if p != b"offline"]


def ended(sub, board):
    return any(s["state"] == "ended" for s in statuses(sub, board))


def rows_of(messages):
    """The decoded batches of one board's scans topic joined: scans, volts, digital, flags."""
    batches = [ravix.decode_batch(p) for _, p in messages]
    return (np.concatenate([b.scans for b in batches]), np.concatenate([b.volts for b in batches]),
            np.concatenate([b.digital for b in batches]), batches)


def finish(proc, timeout=30):
    out, err = proc.communicate(timeout=timeout)
    return proc.returncode, out, err


def test_decode_batch_reads_the_documented_layout():
    header = struct.pack("<BBHIQq", 1, 0, 2, 3, 41, 1_700_000_000_123_456_000)
    rows = b"".join(struct.pack("<I2dBB", dt, v0, v1, dig, fl)
                    for dt, v0, v1, dig, fl in [(0, 1.5, -0.25, 5, 0), (1000, 1.0 / 3, 4.0, 6, 8), (2500, -5.0, 0.0, 7, 3)])
    b = ravix.decode_batch(header + rows)
    assert b.scans.tolist() == [41, 42, 43] and b.first_scan == 41
    assert b.volts.shape == (3, 2) and b.volts[1, 0] == 1.0 / 3 and b.volts[2, 0] == -5.0
    assert b.digital.tolist() == [5, 6, 7] and b.flags.tolist() == [0, 8, 3]
    assert b.first_time == 1_700_000_000_123_456_000
    assert (b.times - b.first_time).tolist() == [0, 1_000_000, 2_500_000]
    as_json = json.dumps({"format": 1, "first_scan": 41, "first_time_ns": b.first_time, "rows": 3, "columns": 2,
                          "time_us": [0, 1000, 2500], "volts": b.volts.tolist(), "digital": [5, 6, 7],
                          "flags": [0, 8, 3]}).encode()
    j = ravix.decode_batch(as_json)
    assert np.array_equal(j.volts, b.volts) and np.array_equal(j.times, b.times) and np.array_equal(j.scans, b.scans)
    assert np.isnan(ravix.decode_batch(json.dumps(dict(GOOD_JSON, volts=[[None, 1], [2, 3]])).encode()).volts[0, 0])


GOOD_JSON = {"format": 1, "first_scan": 41, "first_time_ns": 1_700_000_000_000_000_000, "rows": 2, "columns": 2,
             "time_us": [0, 1000], "volts": [[1.5, -0.25], [0.5, 4]], "digital": [5, 6], "flags": [0, 8]}


def json_batch(**changes):
    obj = dict(GOOD_JSON, **changes)
    return json.dumps({k: v for k, v in obj.items() if v is not DROP}).encode()


def binary_batch(version=1, reserved=0, columns=2, rows=2, first_scan=41, first_time=1_700_000_000_000_000_000,
                 dt=(0, 1000), body_rows=None):
    header = struct.pack("<BBHIQq", version, reserved, columns, rows, first_scan, first_time)
    row_count = rows if body_rows is None else body_rows
    return header + b"".join(struct.pack("<I%ddBB" % columns, dt[i % len(dt)], *([0.5] * columns), 1, 0)
                             for i in range(row_count))


DROP = object()
I64_MAX = 2**63 - 1


@pytest.mark.parametrize("payload,says", [
    # JSON: shapes and counts that do not agree
    (json_batch(rows=3, volts=[[1, 2], [3, 4]], time_us=[0]), "'time_us' holds 1 items for 3 rows"),
    (json_batch(rows=1_000_000_000), "'time_us' holds 2 items for 1000000000 rows"),
    (json_batch(volts=[[1, 2], [3]]), "'volts'[1] is [3], not a list of 2 numbers"),
    (json_batch(volts=[1, 2]), "'volts'[0] is 1, not a list of 2 numbers"),
    (json_batch(rows=2000, columns=65535, time_us=[0] * 2000, digital=[0] * 2000, flags=[0] * 2000,
                volts=[[]] * 2000), "'volts'[0] is [], not a list of 65535 numbers"),
    (json_batch(digital=[5]), "'digital' holds 1 items for 2 rows"),
    (json_batch(flags="08"), "'flags' is str, not a list"),
    # JSON: numbers out of their range or of the wrong kind
    (json_batch(digital=[5, 300]), "'digital'[1] is 300, not a whole number 0 to 255"),
    (json_batch(flags=[-1, 0]), "'flags'[0] is -1, not a whole number 0 to 255"),
    (json_batch(time_us=[0, 2**32]), "'time_us'[1] is 4294967296"),
    (json_batch(time_us=[0, 1.5]), "'time_us'[1] is 1.5"),
    (json_batch(first_scan=1e30), "'first_scan' is 1e+30, not a whole number"),
    (json_batch(first_scan=-1), "'first_scan' is -1, not within 0 to"),
    (json_batch(first_scan=10**30), "'first_scan' is 1000000000000000000000000000000, not within"),
    (json_batch(columns="2"), "'columns' is '2', not a whole number"),
    (json_batch(columns=0), "'columns' is 0, not within 1 to 65535"),
    (json_batch(rows=True), "'rows' is True, not a whole number"),
    (json_batch(format=True), "batch format True"),
    (json_batch(format=2), "batch format 2, this package reads 1"),
    (json_batch(volts=[["1", 2], [3, 4]]), "'volts'[0][0] is '1', not a number"),
    (json_batch(volts=[[1, 2], [3, False]]), "'volts'[1][1] is False, not a number"),
    (json_batch(volts=[[1, 2], [3, 10**400]]), "'volts'[1][1] is beyond what a double holds"),
    (json_batch().replace(b"0.5", b"1e999"), "'volts'[1][0] is beyond what a double holds"),
    (json_batch().replace(b"0.5", b"NaN"), "NaN is no JSON number"),
    (json_batch(first_time_ns=I64_MAX - 999_999), "row times from 9223372036853775808 ns plus 1000 us"),
    (json_batch(first_time_ns=2**63), "'first_time_ns' is 9223372036854775808, not within"),
    (json_batch(first_scan=2**64 - 1), "scans 18446744073709551615 to 18446744073709551616 go beyond"),
    # JSON: not a batch at all
    (json_batch(columns=DROP), "lacks 'columns'"),
    (json_batch(format=DROP, rows=DROP), "lacks 'format', 'rows'"),
    (b'{"format": 1,', "no valid JSON"),
    (b'{"format": 1\xff}', "no valid JSON"),
    (b'{"format": ' + b"9" * 5000 + b"}", "no valid JSON"),
    (b'{"volts": ' + b"[" * 200_000 + b"]" * 200_000 + b"}", "nested too deeply"),
    # binary
    (binary_batch()[:10], "a batch is at least 24 bytes, this one 10"),
    (binary_batch()[:-1], "a batch of 2 rows of 2 columns is 68 bytes, this one 67"),
    (binary_batch(rows=2**32 - 1, columns=0xFFFF, body_rows=0), "is 2251791223226394 bytes, this one 24"),
    (binary_batch(version=2), "batch format 2, this package reads 1"),
    (binary_batch(reserved=7), "the reserved byte of a batch is 7, not 0"),
    (binary_batch(columns=0), "a batch of 0 columns"),
    (binary_batch(first_time=I64_MAX - 999_999), "row times from 9223372036853775808 ns plus 1000 us"),
    (binary_batch(first_scan=2**64 - 1), "go beyond the largest scan number"),
], ids=lambda v: v if isinstance(v, str) else "payload")
def test_decode_batch_says_what_is_wrong(payload, says):
    tracemalloc.start()
    try:
        with pytest.raises(ValueError) as e:
            ravix.decode_batch(payload)
        peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    assert says in str(e.value)
    # Refused before anything of the size the batch claims is allocated.
    assert peak < 8_000_000 + 10 * len(payload)


def test_decode_batch_takes_bytes_like_objects_only():
    b = binary_batch()
    assert ravix.decode_batch(bytearray(b)).scans.tolist() == ravix.decode_batch(memoryview(b)).scans.tolist() == [41, 42]
    for wrong in (10**12, "{}", None):   # bytes(10**12) would be a terabyte of zeros
        with pytest.raises(TypeError, match="a batch is bytes"):
            ravix.decode_batch(wrong)


@pytest.mark.parametrize("kind,scans,args,columns,expected", [
    ("single", 400, ["--chan", "3"], ["ch3_V"], None),
    ("multi", 100, ["--multi", "4", "--payload", "json", "--batch", "10"], ["ch0_V", "ch1_V", "ch6_V", "ch7_V"],
     [volts(A), volts(B), volts(C), volts(D)]),
    ("extended", 100, ["--ext", "ad0:0-2,ad7"], ["ad0.0_V", "ad0.1_V", "ad0.2_V", "ad7_V"],
     [volts(A), volts(B), volts(C), volts(D)]),
])
def test_every_scan_arrives_once_in_order(sim, broker, ravix_cli, kind, scans, args, columns, expected):
    boards = sim("--digin", "0x05", "--signal", "3=ramp=0x800000,step=1000",
                 "--signal", "0=counts=0x%06X" % A, "--signal", "1=counts=0x%06X" % B,
                 "--signal", "6=counts=0x%06X" % C, "--signal", "7=counts=0x%06X" % D,
                 "--signal", "0.0=counts=0x%06X" % A, "--signal", "0.1=counts=0x%06X" % B,
                 "--signal", "0.2=counts=0x%06X" % C, boards=2)
    names = ["127.0.0.1:%d" % p for p in boards.ports]
    sub = Subscriber(broker.port, "run/#")
    code, out, err = finish(ravix_cli("scan", *names, "--rate", "1000", "--scans", scans, *args,
                                      "--publish", "mqtt://127.0.0.1:%d/run/" % broker.port))
    assert code == 0, err
    assert out == "", "without -o the broker is the only output"
    for name in names:
        assert "%s: %d scans" % (name, scans) in err and "published" in err
        assert sub.wait_for(lambda: ended(sub, name))
        got, vol, dig, batches = rows_of(sub.received("run/%s/scans" % name))
        assert got.tolist() == list(range(1, scans + 1)), name
        assert vol.shape == (scans, len(columns))
        assert (dig == 5).all()
        if expected is None:   # the ramp: one step a scan
            assert np.allclose(vol[:, 0], np.arange(scans) * 1000 * VOLTS_PER_COUNT, atol=1e-9)
        else:
            assert np.allclose(vol, np.array(expected)[None, :], atol=1e-9)
        assert all(np.all(np.diff(b.times) >= 0) for b in batches)
        if "--batch" in args:
            assert [len(b.scans) for b in batches] == [10] * (scans // 10)
        status = statuses(sub, name)[-1]
        assert status["scans"] == scans and status["points"] == scans * (len(columns) if kind != "single" else 1)
        assert status["batches_dropped"] == 0 and status["batches_sent"] == len(batches)
    sub.close()
    # The settings are retained: a subscriber that comes later gets them.
    late = Subscriber(broker.port, "run/+/meta")
    assert late.wait_for(lambda: len(late.received("/meta")) == 2)
    meta = {json.loads(p)["board"]: json.loads(p) for _, p in late.received("/meta")}
    late.close()
    assert sorted(meta) == sorted(names)
    m = meta[names[0]]
    assert m["columns"] == columns and m["kind"] == kind and m["units"] == "V"
    assert m["rate_asked"] == 1000 and m["scan_rate"] > 0 and m["mode"] == "Timer"
    assert m["tool"].startswith("ravix ") and m["firmware"] and m["input_range"] == "+-5 V"
    assert m["payload"] == ("json" if "json" in args else "binary") and m["start_time"]
    # Each board's end is announced once (seen after the later subscriber's
    # round trip, so a second announcement would have arrived by now).
    for name in names:
        assert [s["state"] for s in statuses(sub, name)].count("ended") == 1, name


def test_each_board_announces_its_end_once(sim, broker, ravix_cli):
    """A board that fails at once and one that scans on for several status
    periods: each has one "ended" status, the last it sends."""
    board = sim()
    with socket.socket() as held:
        held.bind(("127.0.0.1", 0))   # bound, never listening: its connections are refused
        names = ["127.0.0.1:%d" % board.port, "127.0.0.1:%d" % held.getsockname()[1]]
        sub = Subscriber(broker.port, "once/#")
        code, _, err = finish(ravix_cli("scan", *names, "--rate", "100", "--chan", "0", "--duration", "5",
                                        "--publish", "mqtt://127.0.0.1:%d/once" % broker.port))
    assert code == 1 and "connection refused" in err, err
    assert sub.wait_for(lambda: all(ended(sub, n) for n in names))
    late = Subscriber(broker.port, "once/+/meta")   # a round trip through the broker after the run
    assert late.wait_for(lambda: len(late.received("/meta")) >= 1)
    late.close()
    sub.close()
    for name in names:
        states = [s["state"] for s in statuses(sub, name)]
        assert states.count("ended") == 1 and states[-1] == "ended", (name, states)


def read_csv_scans(path):
    with open(path) as f:
        return [int(row["scan"]) for row in csv.DictReader(f)]


def test_broker_restart(sim, tmp_path, ravix_cli):
    """Two tools keep every row through a broker restart; a third with room
    for two batches counts what it dropped. Files are untouched by either."""
    broker = Broker(tmp_path, persistence=True)
    try:
        boards = sim("--signal", "0=ramp=0x800000,step=10", boards=3)
        names = ["127.0.0.1:%d" % p for p in boards.ports]
        # A session of its own kept by the broker across the restart.
        sub = Subscriber(broker.port, "hall/#", client_id="restart-watcher", clean=False)
        url = "mqtt://127.0.0.1:%d/hall" % broker.port
        procs = [ravix_cli("scan", name, "--rate", "200", "--chan", "0", "--duration", "6", "-o",
                           tmp_path / ("%d.csv" % i), "--publish", url, *(["--mqtt-queue", "2"] if i == 2 else []))
                 for i, name in enumerate(names)]
        assert sub.wait_for(lambda: all(sub.received(n + "/scans") for n in names), 15)
        broker.stop()
        subprocess.run(["sleep", "2"])   # the outage: longer than two 100 ms batches
        broker.start()
        results = [finish(p) for p in procs]
        for i, (code, _, err) in enumerate(results):
            assert code == 0, err
        assert sub.wait_for(lambda: all(ended(sub, n) for n in names))
        for i, name in enumerate(names):
            in_file = read_csv_scans(tmp_path / ("%d.csv" % i))
            assert in_file == list(range(1, len(in_file) + 1)) and len(in_file) > 1000
            got = rows_of(sub.received(name + "/scans"))[0].tolist()
            unique = sorted(set(got))
            # A batch sent again after the restart may come twice, never out of order.
            assert [s for k, s in enumerate(got) if s not in got[:k]] == unique
            status = statuses(sub, name)[-1]
            assert status["broker_reconnects"] >= 1
            assert status["scans"] == len(in_file)
            if i < 2:
                assert unique == in_file, name
                assert status["scans_dropped"] == 0
            else:
                assert status["scans_dropped"] > 0
                assert len(unique) + status["scans_dropped"] == len(in_file)
                assert "dropped %d (%d scans)" % (status["batches_dropped"], status["scans_dropped"]) in results[i][2]
        sub.close()
    finally:
        broker.stop()


def make_certificates(folder):
    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, capture_output=True, cwd=folder)
    for ca in ("ca", "other-ca"):
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=test " + ca,
                "-keyout", ca + ".key", "-out", ca + ".crt")
    (folder / "san.ext").write_text("subjectAltName=IP:127.0.0.1\n")
    for name in ("server", "client"):
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", name + ".key",
                "-out", name + ".csr")
        openssl("x509", "-req", "-in", name + ".csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
                "-days", "2", "-extfile", "san.ext", "-out", name + ".crt")
    return {n: str(folder / n) for n in ("ca.crt", "other-ca.crt", "server.crt", "server.key", "client.crt",
                                         "client.key")}


def test_logins_and_certificates(sim, tmp_path, ravix_cli):
    files = make_certificates(tmp_path)
    subprocess.run(["mosquitto_passwd", "-b", "-c", str(tmp_path / "passwd"), "reader", "s3cret-pw"], check=True,
                   capture_output=True)
    broker = Broker(tmp_path, listeners=(
        "allow_anonymous false\npassword_file %s" % (tmp_path / "passwd"),
        "allow_anonymous true\ncafile %s\ncertfile %s\nkeyfile %s\nrequire_certificate true"
        % (files["ca.crt"], files["server.crt"], files["server.key"])))
    try:
        board = "127.0.0.1:%d" % sim().port
        plain, tls = broker.ports
        wrong = tmp_path / "wrong-pw"
        wrong.write_text("not-the-password\n")
        wrong.chmod(0o644)
        right = tmp_path / "right-pw"
        right.write_text("s3cret-pw\n")
        right.chmod(0o600)
        run = ("scan", board, "--rate", "1000", "--chan", "0", "--scans", "100")
        cases = [
            ("wrong password", ["--publish", "mqtt://reader@127.0.0.1:%d/sec" % plain, "--mqtt-password-file", wrong],
             {}, "refused the login"),
            ("no password", ["--publish", "mqtt://127.0.0.1:%d/sec" % plain], {}, "refused the login"),
            ("wrong CA", ["--publish", "mqtts://127.0.0.1:%d/sec" % tls, "--mqtt-ca", files["other-ca.crt"],
                          "--mqtt-cert", files["client.crt"], "--mqtt-key", files["client.key"]], {}, "TLS"),
            ("password from the environment", ["--publish", "mqtt://reader@127.0.0.1:%d/sec" % plain],
             {"RAVIX_MQTT_PASSWORD": "s3cret-pw"}, None),
            ("password file of its owner only", ["--publish", "mqtt://reader@127.0.0.1:%d/sec" % plain,
                                                 "--mqtt-password-file", right], {}, None),
            ("TLS with a client certificate", ["--publish", "mqtts://127.0.0.1:%d/sec" % tls, "--mqtt-ca",
                                               files["ca.crt"], "--mqtt-cert", files["client.crt"], "--mqtt-key",
                                               files["client.key"]], {}, None),
        ]
        for name, args, env, refusal in cases:
            sub = None if refusal else Subscriber(plain, "sec/#", username="reader", password="s3cret-pw")
            code, _, err = finish(ravix_cli(*run, *args, env=env))
            assert "s3cret-pw" not in err and "not-the-password" not in err, name
            # A password file others can read is named with its mode, as ssh does with a key.
            readable = "--mqtt-password-file" in args and args[-1] == wrong
            assert (("ravix: warning: the password file '%s' has mode 0644: users other than its owner can read it"
                     % wrong) in err) == readable, (name, err)
            if refusal:
                assert code == 1 and refusal in err and "scans" not in err, (name, err)
                continue
            assert code == 0, (name, err)
            assert sub.wait_for(lambda: len(rows_of(sub.received("/scans"))[0]) == 100
                                if sub.received("/scans") else False), name
            sub.close()
    finally:
        broker.stop()


def test_last_will_after_kill(sim, broker, ravix_cli):
    board = "127.0.0.1:%d" % sim().port
    sub = Subscriber(broker.port, "will/#")
    proc = ravix_cli("scan", board, "--rate", "100", "--chan", "0", "--duration", "60",
                     "--publish", "mqtt://127.0.0.1:%d/will" % broker.port)
    # The scan runs a minute: under a sanitizer on a loaded machine the
    # tool's start alone can take longer than the usual wait.
    assert sub.wait_for(lambda: sub.received("/scans"), 60)
    proc.send_signal(signal.SIGKILL)
    assert sub.wait_for(lambda: ("will/%s/status" % board, b"offline") in sub.received("/status"), 10)
    sub.close()
    late = Subscriber(broker.port, "will/+/status")
    assert late.wait_for(lambda: late.received("/status") == [("will/%s/status" % board, b"offline")])
    late.close()


def test_files_and_broker_get_the_same_rows(sim, broker, tmp_path, ravix_cli):
    """Two -o (CSV and HDF5) and --publish, through a lost and resumed link:
    every row in all three, and one set of settings in the file's attributes
    and the meta message, sent again after the resumption."""
    board = "127.0.0.1:%d" % sim("--digin", "0x05", "--signal", "0=dc=0,noise=3000000",
                                 "--signal", "1=ramp=0x800000,step=1000", "--fault", "close-after=300").port
    h5, text, summary = tmp_path / "day.h5", tmp_path / "day.csv", tmp_path / "day.json"
    sub = Subscriber(broker.port, "both/#")
    code, out, err = finish(ravix_cli("scan", board, "--rate", "1000", "--multi", "2", "--scans", "200", "--reconnect",
                                      "-o", h5, "-o", text, "--summary", summary,
                                      "--publish", "mqtt://127.0.0.1:%d/both" % broker.port))
    assert code == 0, err
    assert out == ""
    assert "200 rows written to %s; 200 rows written to %s" % (h5, text) in err and "resumed 1 time" in err
    assert sub.wait_for(lambda: ended(sub, board))
    got, vol, dig, batches = rows_of(sub.received("both/%s/scans" % board))
    times = np.concatenate([b.times for b in batches])
    flags = np.concatenate([b.flags for b in batches])
    metas = [json.loads(p) for _, p in sub.received("both/%s/meta" % board)]
    sub.close()

    rec = ravix.open_recording(h5)[board]
    with open(text) as f:
        rows = list(csv.DictReader(f))
    np.testing.assert_array_equal(got, np.arange(1, 201))
    np.testing.assert_array_equal(rec.scan, got)
    assert [int(r["scan"]) for r in rows] == got.tolist()
    assert np.std(vol[:, 0]) > 0.1   # noise: each row its own
    np.testing.assert_array_equal(rec.volts, vol)
    np.testing.assert_allclose([[float(r["ch0_V"]), float(r["ch1_V"])] for r in rows], vol, atol=1e-9)
    # The times are the board's clock in all three: the published ones to
    # their microsecond, the text file's to its millisecond.
    assert ((rec.time - times >= 0) & (rec.time - times < 1000)).all()
    assert [round(datetime.datetime.fromisoformat(r["time"]).timestamp() * 1000) for r in rows] == \
        (rec.time // 1_000_000).tolist()
    assert rec.segments["row"].tolist() == [0, 150]
    assert (rec.digital == 5).all() and (dig == 5).all() and {r["digin"] for r in rows} == {"5"}
    # The link closed after 150 scans of two points: the same first row after the gap in each.
    assert rec.gaps["row"].tolist() == [150]
    assert np.flatnonzero(flags & 8).tolist() == [150]
    assert [int(r["scan"]) for r in rows if r["gap"] == "1"] == [151]
    assert [(m["resumes"], m["resumed_time"] is not None) for m in metas] == [(0, False), (1, True)]
    for m in metas:
        for key, attr in [("firmware", "firmware"), ("input_range", "input_range"),
                          ("range_code", "input_range_code"), ("rate_asked", "rate_asked"), ("rate", "rate"),
                          ("scan_rate", "scan_rate"), ("averaging", "averaging"), ("start_time", "start_time")]:
            assert m[key] == rec.attrs[attr], key
    board_summary = json.loads(summary.read_text())["boards"][0]
    assert board_summary["rows_written"] == 200 and board_summary["files"] == [str(h5), str(text)]


@pytest.mark.parametrize("address,says", [
    # 70 000, '/', the board's name of 15 bytes and "/status"
    ("mqtt://127.0.0.1:1883/" + "p" * 70_000, "is too long: the topic of 127.0.0.1:%d's status would be 70023 bytes"),
    ("mqtt://127.0.0.1:1883/plant\udcff\udcfe", "is not valid UTF-8 (byte 0xFF at byte 6)"),
    ("mqtt://127.0.0.1:1883/plant\x01hall", "holds the control character U+0001 at byte 6"),
    ("mqtt://127.0.0.1:1883//x", "has an empty level"),
    ("mqtt://127.0.0.1:1883/a/+/b", "holds '+' at byte 3"),
    ("mqtt://u:p@ss@127.0.0.1:1883/x", "the address holds a password"),
    ("mqtt://u:p/ss@127.0.0.1:1883/x", "the address holds a password"),
], ids=["long", "utf-8", "control", "empty-level", "wildcard", "password-with-at", "password-with-slash"])
def test_bad_addresses_refused_before_any_board_starts(sim, ravix_cli, address, says):
    board = sim("--verbose")
    code, _, err = finish(ravix_cli("scan", "127.0.0.1:%d" % board.port, "--rate", "100", "--chan", "0",
                                    "--scans", "10", "--publish", address))
    assert code == 2, err
    assert (says % board.port if "%d" in says else says) in err
    assert "connection accepted" not in board.output()
    assert len(err) < 600, "the prefix is not echoed whole"
    assert "p@ss" not in err and "p/ss" not in err and "ss@" not in err


class MisbehavingBroker:
    """A TCP peer on a free loopback port that answers MQTT logins as a
    broker would and then, with ``answer_login`` false, says nothing, or
    closes the connection at the first message it is sent."""

    def __init__(self, answer_login):
        self.answer_login = answer_login
        self.logins = 0
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.held = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            self.held.append(conn)
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    @staticmethod
    def _packet_type(conn):
        """The type of the next MQTT packet, its body read and left; None at the end."""
        def take(n):
            data = b""
            while len(data) < n:
                part = conn.recv(n - len(data))
                if not part:
                    raise EOFError
                data += part
            return data
        try:
            kind = take(1)[0] >> 4
            length, scale = 0, 1
            while True:
                b = take(1)[0]
                length += (b & 0x7F) * scale
                scale *= 128
                if b < 0x80:
                    break
            take(length)
            return kind
        except (EOFError, OSError):
            return None

    def _serve(self, conn):
        CONNECT, PUBLISH, PINGREQ = 1, 3, 12
        while True:
            kind = self._packet_type(conn)
            if kind is None or kind == PUBLISH:
                conn.close()
                return
            if kind == CONNECT:
                self.logins += 1
                if self.answer_login:
                    conn.sendall(b"\x20\x02\x00\x00")   # CONNACK: accepted
            elif kind == PINGREQ:
                conn.sendall(b"\xd0\x00")

    def close(self):
        self.listener.close()
        for conn in self.held:
            conn.close()


@pytest.mark.parametrize("qos", ["0", "1"])
def test_broker_that_closes_at_every_message(sim, tmp_path, ravix_cli, qos):
    peer = MisbehavingBroker(answer_login=True)
    try:
        board = "127.0.0.1:%d" % sim().port
        summary = tmp_path / "s.json"
        code, _, err = finish(ravix_cli("scan", board, "--rate", "100", "--chan", "0", "--duration", "600",
                                        "--qos", qos, "--summary", summary, "-o", tmp_path / "rows.csv",
                                        "--publish", "mqtt://127.0.0.1:%d/x" % peer.port), timeout=60)
    finally:
        peer.close()
    assert code == 1, err
    assert ("the broker at 127.0.0.1:%d took the login and then closed the connection at the first messages, "
            "3 connections in a row" % peer.port) in err
    assert "stopping every board" in err
    assert peer.logins == 3, "given up, not tried again and again"
    b = json.loads(summary.read_text())["boards"][0]
    assert b["broker_reconnects"] == 2 and b["scans"] > 0
    assert b["rows_written"] == b["scans"], "the files lose nothing for it"
    if qos == "1":
        assert b["batches_sent"] == 0 and b["scans_not_delivered"] == b["scans"]
    assert err.splitlines()[-1].startswith("ravix: %d of %d scans did not reach the broker"
                                           % (b["scans_dropped"] + b["scans_not_delivered"], b["scans"]))


@pytest.mark.slow
def test_listener_that_never_answers_the_login(sim, ravix_cli):
    peer = MisbehavingBroker(answer_login=False)
    try:
        board = sim("--verbose")
        code, _, err = finish(ravix_cli("scan", "127.0.0.1:%d" % board.port, "--rate", "100", "--chan", "0",
                                        "--scans", "10", "--publish", "mqtt://127.0.0.1:%d/x" % peer.port))
    finally:
        peer.close()
    assert code == 1, err
    assert re.search(r"the broker at 127\.0\.0\.1:%d took the connection but gave no answer to the login "
                     r"within \d+ s" % peer.port, err), err
    assert peer.logins == 1 and "connection accepted" not in board.output()


@pytest.mark.parametrize("must_deliver", [False, True])
def test_scans_that_never_reach_the_broker_are_counted(sim, tmp_path, ravix_cli, must_deliver):
    """The broker goes for good in the middle of the run: what it had not
    taken is in the summary and the last line, and fails the run only
    with --mqtt-must-deliver."""
    broker = Broker(tmp_path)
    try:
        board = "127.0.0.1:%d" % sim().port
        sub = Subscriber(broker.port, "gone/#")
        summary = tmp_path / "gone.json"
        proc = ravix_cli("scan", board, "--rate", "200", "--chan", "0", "--duration", "4", "--mqtt-queue", "3",
                         "--summary", summary, "--publish", "mqtt://127.0.0.1:%d/gone" % broker.port,
                         *(["--mqtt-must-deliver"] if must_deliver else []))
        assert sub.wait_for(lambda: sub.received("/scans"), 15)
        sub.close()
        broker.stop()
        code, _, err = finish(proc)
    finally:
        broker.stop()
    b = json.loads(summary.read_text())["boards"][0]
    assert code == (1 if must_deliver else 0), err
    assert b["batches_sent"] >= 1 and b["batches_dropped"] >= 1 and b["batches_not_delivered"] == 3
    assert b["scans_dropped"] > 0 and b["scans_not_delivered"] > 0
    lost = b["scans_dropped"] + b["scans_not_delivered"]
    assert lost < b["scans"], "what went before the broker is not counted"
    last = err.splitlines()[-1]
    assert last.startswith("ravix: %d of %d scans did not reach the broker (%d dropped while it was away, %d not "
                           "delivered at the end" % (lost, b["scans"], b["scans_dropped"], b["scans_not_delivered"]))
    assert ("--mqtt-must-deliver" in last) != must_deliver
    assert ("not every scan reached the broker (--mqtt-must-deliver)" in err) == must_deliver
