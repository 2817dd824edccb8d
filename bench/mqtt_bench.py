"""ravix scan --publish with 64 boards at 1000 conversions/s through a local
Mosquitto broker to one subscriber: messages and points per second, the
tool's processor time with publishing beside the same run without, the
latency from a row's arrival at the tool to the subscriber, and loss.

    mqtt_bench.py RAVIX VORLA_SIM [SECONDS] [BOARDS]
"""

import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

import numpy as np
import paho.mqtt.client as mqtt

import ravix


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run_tool(argv):
    """Runs the tool to its end: (processor seconds, wall seconds, standard error)."""
    t0 = time.monotonic()
    p = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    err = p.stderr.read()
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode != 0:
        sys.exit("ravix ended with %d: %s" % (p.returncode, err))
    return usage.ru_utime + usage.ru_stime, time.monotonic() - t0, err


class Collector:
    def __init__(self, port, prefix):
        self.lock = threading.Lock()
        self.messages = 0
        self.scans = {}       # board -> list of scan arrays
        self.latency = []     # arrays of nanoseconds
        self.done = set()
        self.prefix = prefix
        self.ready = threading.Event()
        self.client = mqtt.Client()
        self.client.on_connect = lambda c, u, f, rc: c.subscribe(prefix + "/#", qos=1)
        self.client.on_subscribe = lambda c, u, m, q: self.ready.set()
        self.client.on_message = self.on_message
        self.client.connect("127.0.0.1", port)
        self.client.loop_start()
        self.ready.wait(10)

    def on_message(self, client, userdata, msg):
        now = time.time_ns()
        board, kind = msg.topic[len(self.prefix) + 1:].rsplit("/", 1)
        if kind == "scans":
            b = ravix.decode_batch(msg.payload)
            with self.lock:
                self.messages += 1
                self.scans.setdefault(board, []).append(b.scans)
                self.latency.append(now - b.times)
        elif kind == "status" and msg.payload != b"offline" and json.loads(msg.payload)["state"] == "ended":
            with self.lock:
                self.done.add(board)


def main():
    tool, sim_program = sys.argv[1], sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 20
    boards = int(sys.argv[4]) if len(sys.argv) > 4 else 64
    folder = tempfile.mkdtemp(prefix="ravix-mqtt-bench-")
    port = free_port()
    conf = os.path.join(folder, "mosquitto.conf")
    with open(conf, "w") as f:
        f.write("listener %d 127.0.0.1\nallow_anonymous true\nmax_queued_messages 100000\n" % port)
    mosquitto = shutil.which("mosquitto") or "/usr/sbin/mosquitto"
    broker = subprocess.Popen([mosquitto, "-c", conf], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    sim_out = os.path.join(folder, "sim.out")
    sim = subprocess.Popen([sim_program] + ["--board", "127.0.0.1:0"] * boards, stdout=open(sim_out, "w"),
                           stderr=subprocess.STDOUT)
    try:
        deadline = time.monotonic() + 20
        while "running" not in open(sim_out).read():
            if time.monotonic() > deadline:
                sys.exit("vorla-sim did not start")
            time.sleep(0.05)
        names = [line.split()[-1] for line in open(sim_out) if "listening on" in line]
        base = [tool, "scan", *names, "--rate", "1000", "--chan", "0", "--duration", str(seconds)]
        cpu_plain, wall_plain, _ = run_tool(base + ["-o", "/dev/null"])
        rows = []
        for label, extra in (("CSV to /dev/null and publishing", ["-o", "/dev/null"]), ("publishing only", [])):
            prefix = "bench%d" % len(rows)
            sub = Collector(port, prefix)
            cpu, wall, err = run_tool(base + extra + ["--publish", "mqtt://127.0.0.1:%d/%s" % (port, prefix)])
            t_end = time.monotonic() + 10
            while len(sub.done) < boards and time.monotonic() < t_end:
                time.sleep(0.05)
            sub.client.loop_stop()
            expected = {}
            for line in err.splitlines():
                # "ravix: 127.0.0.1:PORT: 20000 scans (...)"
                parts = line.split(": ")
                if len(parts) >= 3 and parts[2].split(" ")[1:2] == ["scans"]:
                    expected[parts[1]] = int(parts[2].split(" ")[0])
            lost = dup = 0
            for name in names:
                got = np.concatenate(sub.scans.get(name, [np.zeros(0, np.uint64)]))
                want = expected.get(name, 0)
                lost += want - len(np.unique(got))
                dup += len(got) - len(np.unique(got))
            lat = np.concatenate(sub.latency) / 1e6 if sub.latency else np.zeros(1)
            points = sum(expected.values())
            rows.append((label, cpu, wall, sub.messages, points, lat, lost, dup))
        print("%d boards x 1000 conversions/s, channel 0, %.0f s each run, QoS 1, 100 ms batches" % (boards, seconds))
        print("  without publishing (CSV to /dev/null): %.2f s processor in %.1f s (%.1f %% of one core)"
              % (cpu_plain, wall_plain, 100 * cpu_plain / wall_plain))
        for label, cpu, wall, messages, points, lat, lost, dup in rows:
            print("  %s: %.2f s processor in %.1f s (%.1f %% of one core), %.2fx without publishing"
                  % (label, cpu, wall, 100 * cpu / wall, cpu / cpu_plain))
            print("    %d messages (%.0f/s), %d points (%.0f/s) received; lost %d, received twice %d"
                  % (messages, messages / seconds, points - lost, (points - lost) / seconds, lost, dup))
            print("    latency from arrival at the tool to the subscriber: median %.1f ms, 99th percentile %.1f ms,"
                  " largest %.1f ms" % (np.median(lat), np.percentile(lat, 99), lat.max()))
    finally:
        sim.terminate()
        broker.terminate()
        sim.wait()
        broker.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
