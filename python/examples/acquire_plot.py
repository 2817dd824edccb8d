#!/usr/bin/env python3
"""Acquires a few seconds of a multi-channel scan from a board and plots
every channel against time into a PNG file (no display needed).

    python3 python/examples/acquire_plot.py [BOARD[:PORT]] [--channels N]
            [--seconds S] [--rate CONVERSIONS_PER_S] [-o FILE.png]

With the boards of ./run.sh --boards: python3 python/examples/acquire_plot.py 127.0.0.1
"""

import argparse

import matplotlib

matplotlib.use("Agg")   # a file, not a window: runs without a display
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import ravix  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("board", nargs="?", default="127.0.0.1", help="HOST or HOST:PORT (default 127.0.0.1:23)")
    parser.add_argument("--channels", type=int, default=4, help="positions of the multi-channel scan (default 4)")
    parser.add_argument("--seconds", type=float, default=3.0, help="how long to scan (default 3)")
    parser.add_argument("--rate", type=float, default=400.0,
                        help="conversions per second, shared by the channels (default 400)")
    parser.add_argument("-o", "--output", default="acquire.png", help="the picture (default acquire.png)")
    args = parser.parse_args()
    host, _, port = args.board.partition(":")

    with ravix.Board(host, int(port or 23)) as board:
        with board.scan(channels=args.channels, rate=args.rate) as scan:
            block = scan.read(seconds=args.seconds)
            columns, scan_rate = scan.columns, scan.scan_rate
    seconds = block.scans / scan_rate   # the index from 0, one scan period apart
    print("%s: %d scans of %s at %.3f scans/s (%g conversions/s)"
          % (board.label, len(block.volts), ", ".join(columns), scan_rate, args.rate))
    for name, column in zip(columns, block.volts.T):
        print("  %-4s from %+.6f to %+.6f V, mean %+.6f V" % (name, column.min(), column.max(), column.mean()))

    fig, ax = plt.subplots(figsize=(10, 5))
    for name, column in zip(columns, block.volts.T):
        ax.plot(seconds, column, label=name)
    ax.set_xlabel("s")
    ax.set_ylabel("V")
    ax.set_title("%s, %.0f scans/s" % (board.label, scan_rate))
    ax.grid(True, alpha=0.3)
    ax.legend(loc="upper right")
    fig.savefig(args.output, dpi=100)
    print("picture:", args.output)
    return 0 if np.isfinite(block.volts).all() else 1


if __name__ == "__main__":
    raise SystemExit(main())
