"""A Mosquitto broker of the test's own on a free loopback port, and a
subscriber that keeps what it receives (paho-mqtt)."""

import getpass
import os
import shutil
import signal
import socket
import subprocess
import threading
import time

import paho.mqtt.client as mqtt
import pytest


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def mosquitto_program():
    program = shutil.which("mosquitto") or shutil.which("mosquitto", path="/usr/sbin:/sbin")
    if not program:
        pytest.skip("mosquitto is not installed (tools/install-deps.sh test)")
    return program


class Broker:
    """``listeners``: configuration lines after each ``listener PORT 127.0.0.1``;
    ``ports`` holds their ports in that order."""

    def __init__(self, folder, listeners=("allow_anonymous true",), persistence=False):
        self.folder = folder
        self.ports = [free_port() for _ in listeners]
        # Run as root, the broker would change to the user "mosquitto", who
        # may not read the test's files.
        lines = ["per_listener_settings true", "user " + getpass.getuser()]
        if persistence:
            lines += ["persistence true", "persistence_location %s/" % folder, "autosave_interval 0"]
        for port, extra in zip(self.ports, listeners):
            lines += ["listener %d 127.0.0.1" % port, extra]
        self.conf = folder / "mosquitto.conf"
        self.conf.write_text("\n".join(lines) + "\n")
        self.log = folder / "mosquitto.log"
        self.proc = None
        self.start()

    @property
    def port(self):
        return self.ports[0]

    def start(self):
        self._out = open(self.log, "a")
        self.proc = subprocess.Popen([mosquitto_program(), "-c", str(self.conf)], stdout=self._out,
                                     stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError("mosquitto ended: " + self.log.read_text())
            try:
                socket.create_connection(("127.0.0.1", self.ports[-1]), timeout=0.2).close()
                return
            except OSError:
                time.sleep(0.02)
        raise RuntimeError("mosquitto did not listen: " + self.log.read_text())

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)   # a persistent broker saves its sessions
            self.proc.wait(10)
        self.proc = None
        self._out.close()


class Subscriber:
    """Subscribes to ``topic`` (QoS 1) and keeps (topic, payload, arrival
    time) of each message; resubscribes after a reconnection."""

    def __init__(self, port, topic, client_id="", clean=True, username=None, password=None, tls=None):
        self.topic = topic
        self.messages = []
        self.lock = threading.Lock()
        self.subscribed = threading.Event()
        self.client = mqtt.Client(client_id=client_id, clean_session=clean)
        if username:
            self.client.username_pw_set(username, password)
        if tls:
            self.client.tls_set(**tls)
        self.client.reconnect_delay_set(min_delay=1, max_delay=1)
        self.client.on_connect = lambda c, u, f, rc: c.subscribe(topic, qos=1)
        self.client.on_subscribe = lambda c, u, mid, q: self.subscribed.set()
        self.client.on_message = self._message
        self.client.connect("127.0.0.1", port, keepalive=10)
        self.client.loop_start()
        if not self.subscribed.wait(10):
            raise RuntimeError("the subscription was not confirmed")

    def _message(self, client, userdata, msg):
        with self.lock:
            self.messages.append((msg.topic, bytes(msg.payload), time.time()))

    def received(self, suffix=""):
        with self.lock:
            return [(t, p) for t, p, _ in self.messages if t.endswith(suffix)]

    def wait_for(self, predicate, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if predicate():
                return True
            time.sleep(0.02)
        return predicate()

    def close(self):
        self.client.loop_stop()
        self.client.disconnect()


@pytest.fixture
def ravix_cli():
    """``ravix_cli(*args, env=None)`` starts the ravix program; stopped after the test."""
    program = os.environ.get("RAVIX_CLI")
    if not program:
        pytest.skip("RAVIX_CLI is not set to the ravix program (CTest sets it)")
    started = []

    def start(*args, env=None):
        full = dict(os.environ)
        full.update(env or {})
        p = subprocess.Popen([program] + [str(a) for a in args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             env=full, text=True)
        started.append(p)
        return p

    yield start
    for p in started:
        if p.poll() is None:
            p.kill()
        p.communicate()
