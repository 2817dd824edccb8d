#!/usr/bin/env python3
"""Watches what ``ravix scan --publish`` sends: each board's settings, its
rows decoded into NumPy arrays, its counters and its last will.

    python3 python/examples/mqtt_subscriber.py BROKER[:PORT] PREFIX [--user NAME]
    (password from RAVIX_MQTT_PASSWORD)
"""

import argparse
import json
import os

import paho.mqtt.client as mqtt

import ravix


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("broker", help="HOST or HOST:PORT (default port 1883)")
    parser.add_argument("prefix", help="the topic prefix given to --publish")
    parser.add_argument("--user")
    args = parser.parse_args()
    host, _, port = args.broker.partition(":")
    expected = {}   # board -> the next scan number

    def on_connect(client, userdata, flags, rc):
        if rc != 0:
            raise SystemExit("the broker refused: " + mqtt.connack_string(rc))
        client.subscribe(args.prefix.rstrip("/") + "/#", qos=1)

    def on_message(client, userdata, msg):
        board, kind = msg.topic[len(args.prefix.rstrip("/")) + 1:].rsplit("/", 1)
        if kind == "meta":
            meta = json.loads(msg.payload)
            print("%s: %s scan of %s at %.3f scans/s, firmware %s" % (
                board, meta["kind"], ", ".join(meta["columns"]), meta["scan_rate"], meta["firmware"]))
        elif kind == "status":
            print("%s: %s" % (board, msg.payload.decode(errors="replace")))
        elif kind == "scans":
            batch = ravix.decode_batch(msg.payload)
            gap = "" if expected.get(board, batch.first_scan) == batch.first_scan else " (after a gap)"
            expected[board] = int(batch.scans[-1]) + 1
            print("%s: scans %d..%d%s, mean %s V" % (board, batch.scans[0], batch.scans[-1], gap,
                                                    " ".join("%.6f" % v for v in batch.volts.mean(axis=0))))

    client = mqtt.Client()
    if args.user:
        client.username_pw_set(args.user, os.environ.get("RAVIX_MQTT_PASSWORD"))
    client.on_connect = on_connect
    client.on_message = on_message
    client.connect(host, int(port or 1883))
    try:
        client.loop_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
