#!/usr/bin/env python3
"""Plots what ``ravix scan -o FILE.h5`` recorded: one panel per board, every
column against the time since the first row, into a PNG file.

    ravix scan 127.0.0.1 127.0.0.2 --rate 400 --multi 4 --duration 5 -o 'rec-{addr}.h5'
    python3 python/examples/plot_recording.py 'rec-{addr}.h5' [-o FILE.png]

A name with {seq}, or any one file of a rotation, reads the whole rotation;
'{addr}' in the name reads the file of each board.
"""

import argparse
import glob

import matplotlib

matplotlib.use("Agg")   # a file, not a window: runs without a display
import matplotlib.pyplot as plt  # noqa: E402

import ravix  # noqa: E402


def recordings(pattern):
    """{"HOST:PORT": board} from one name, or from every file '{addr}' stands for."""
    if "{addr}" not in pattern:
        return ravix.open_recording(pattern)
    found = {}
    for path in sorted(glob.glob(glob.escape(pattern).replace("{addr}", "*").replace("{seq}", "*"))):
        found.update(ravix.open_recording(path))
    if not found:
        raise SystemExit("no file matches %s" % pattern)
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("recording", help="FILE.h5 as given to ravix scan -o")
    parser.add_argument("-o", "--output", default="recording.png", help="the picture (default recording.png)")
    args = parser.parse_args()

    boards = recordings(args.recording)
    fig, axes = plt.subplots(len(boards), 1, figsize=(10, 3.5 * len(boards)), squeeze=False, sharex=True)
    for ax, (name, board) in zip(axes[:, 0], sorted(boards.items())):
        seconds = board.seconds()
        print("%s: %d rows, scans %d..%d, %.3f s at %g scans/s, %d gaps"
              % (name, len(board), board.scan[0], board.scan[-1], seconds[-1] - seconds[0],
                 board.attrs["scan_rate"], len(board.gaps)))
        for k, column in enumerate(board.columns):
            ax.plot(seconds, board.volts[:, k], label=column)
            print("  %-6s from %+.6f to %+.6f V" % (column, board.volts[:, k].min(), board.volts[:, k].max()))
        ax.set_title(name)
        ax.set_ylabel("V")
        ax.grid(True, alpha=0.3)
        ax.legend(loc="upper right")
    axes[-1, 0].set_xlabel("s")
    fig.tight_layout()
    fig.savefig(args.output, dpi=100)
    print("picture:", args.output)


if __name__ == "__main__":
    main()
