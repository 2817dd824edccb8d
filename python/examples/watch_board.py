#!/usr/bin/env python3
"""Watches one board live through the broker that ``ravix scan --publish``
sends to: a line a second with the newest scan number, the scan rate the
rows arrive at and each column's latest value, mean, minimum and maximum,
until the board's scan ends (or Ctrl+C).

    ravix scan 127.0.0.1 --rate 400 --multi 4 --duration 30 --publish mqtt://127.0.0.1:11883/lab
    python3 python/examples/watch_board.py 127.0.0.1:11883 lab 127.0.0.1 [--seconds S]
"""

import argparse
import json
import time

import numpy as np
import paho.mqtt.client as mqtt

import ravix


class Watch:
    def __init__(self, topic_prefix):
        self.prefix = topic_prefix
        self.columns = []
        self.scan_rate = None
        self.state = None
        self.volts = []        # the arrays of the batches since the last line
        self.last_scan = None  # the board's scan number, as in the files
        self.rows = 0
        self.rows_at_line = 0
        self.line_time = time.monotonic()

    def message(self, msg):
        kind = msg.topic[len(self.prefix) + 1:]
        if kind == "meta":
            meta = json.loads(msg.payload)
            self.columns, self.scan_rate = meta["columns"], meta["scan_rate"]
            print("%s%s scan of %s at %.3f scans/s (%s conversions/s asked), firmware %s"
                  % ("(the latest the broker kept) " if msg.retain else "", meta["kind"], ", ".join(self.columns), self.scan_rate, meta["rate_asked"], meta["firmware"]))
        elif kind == "scans":
            batch = ravix.decode_batch(msg.payload)
            if self.rows == 0:
                self.line_time = time.monotonic()   # the rate counts from the first rows
            self.volts.append(batch.volts)
            self.last_scan = int(batch.scans[-1])
            self.rows += len(batch.scans)
        elif kind == "status":
            if msg.retain:
                return   # kept by the broker from before this watch: maybe a past run's end
            text = msg.payload.decode(errors="replace")
            self.state = "offline" if text == "offline" else json.loads(text).get("state")

    def line(self):
        if not self.volts:
            return "waiting for rows (state %s)" % (self.state or "unknown")
        v = np.concatenate(self.volts)
        self.volts = []
        names = self.columns or ["col%d" % k for k in range(v.shape[1])]
        # The rows since the last line over the time since it.
        now = time.monotonic()
        rate = (self.rows - self.rows_at_line) / max(now - self.line_time, 1e-9)
        self.rows_at_line, self.line_time = self.rows, now
        cells = ["%s %+.4f V (mean %+.4f, %+.4f..%+.4f)" % (n, c[-1], c.mean(), c.min(), c.max())
                 for n, c in zip(names, v.T)]
        return "scan %d, %.1f rows/s: %s" % (self.last_scan, rate, "; ".join(cells))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("broker", help="HOST or HOST:PORT (default port 1883)")
    parser.add_argument("prefix", help="the topic prefix given to --publish")
    parser.add_argument("board", help="the board's label: HOST, or HOST:PORT when not port 23")
    parser.add_argument("--seconds", type=float, help="stop after this long (default: when the scan ends)")
    args = parser.parse_args()
    host, _, port = args.broker.partition(":")
    watch = Watch(args.prefix.rstrip("/") + "/" + args.board)

    client = mqtt.Client()
    client.on_connect = lambda c, u, f, rc: c.subscribe(watch.prefix + "/+", qos=1)
    client.on_subscribe = lambda c, u, mid, qos: print("watching %s/+ on %s" % (watch.prefix, args.broker), flush=True)
    client.on_message = lambda c, u, msg: watch.message(msg)
    client.connect(host, int(port or 1883))
    client.loop_start()
    deadline = time.monotonic() + args.seconds if args.seconds else None
    try:
        while watch.state not in ("ended", "offline"):
            time.sleep(1.0)
            if watch.volts or watch.state not in ("ended", "offline"):
                print(watch.line(), flush=True)
            if deadline and time.monotonic() >= deadline:
                break
    except KeyboardInterrupt:
        pass
    finally:
        client.loop_stop()
        client.disconnect()
    if watch.volts:
        print(watch.line())
    print("board %s: %s after %d rows" % (args.board, watch.state or "no status", watch.rows))
    return 0 if watch.rows else 1


if __name__ == "__main__":
    raise SystemExit(main())
