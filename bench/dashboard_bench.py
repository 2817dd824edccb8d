"""ravix scan with 64 boards at 1000 conversions/s and --http, three
dashboards open in headless Chromium, beside the same run without --http:
the tool's processor time and their ratio, each page's updates per second
and the bytes its live stream brought per second.

    dashboard_bench.py RAVIX VORLA_SIM [SECONDS] [BOARDS] [PAGES]
"""

import os
import re
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service


def start_sim(sim, boards, work):
    out = open(os.path.join(work, "sim.out"), "w")
    p = subprocess.Popen([sim] + ["--board", "127.0.0.1:0"] * boards + ["--signal", "0=dc=1,sine=2,hz=1"],
                         stdout=out, stderr=subprocess.STDOUT)
    for _ in range(200):
        text = open(os.path.join(work, "sim.out")).read()
        if "Ctrl+C" in text:
            return p, re.findall(r"listening on (127\.0\.0\.1:\d+)", text)
        time.sleep(0.05)
    sys.exit("vorla-sim did not start: " + text)


def browser(work, n):
    opts = webdriver.ChromeOptions()
    opts.binary_location = "/usr/bin/chromium"
    for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--user-data-dir=%s/profile%d" % (work, n),
                 "--window-size=1400,1000"]:
        opts.add_argument(flag)
    if os.geteuid() == 0:
        opts.add_argument("--no-sandbox")
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=opts)


def run(ravix, boards, seconds, work, http, pages):
    """(processor seconds of the tool, per page (updates/s, bytes/s))."""
    argv = [ravix, "scan", *boards, "--rate", "1000", "--chan", "0", "--duration", str(seconds), "--format", "none"]
    if http:
        argv += ["--http", "0"]
    err_path = os.path.join(work, "ravix-%s.err" % ("http" if http else "plain"))
    p = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=open(err_path, "w"))
    figures = []
    drivers = []
    if http:
        url = None
        for _ in range(200):
            m = re.search(r"metrics at (http://127\.0\.0\.1:\d+/)", open(err_path).read())
            if m:
                url = m.group(1)
                break
            time.sleep(0.05)
        if not url:
            sys.exit("no --http address: " + open(err_path).read())
        for n in range(pages):
            d = browser(work, n)
            d.get(url)
            drivers.append(d)
        time.sleep(3)   # the pages settle
        read = lambda d: d.execute_script("return [Number(document.body.dataset.frames || 0),"
                                          " Number(document.body.dataset.bytes || 0), performance.now()]")
        first = [read(d) for d in drivers]
        time.sleep(max(seconds - 8, 2))
        last = [read(d) for d in drivers]
        for a, b in zip(first, last):
            dt = (b[2] - a[2]) / 1000.0
            figures.append(((b[0] - a[0]) / dt, (b[1] - a[1]) / dt))
    _, status, usage = os.wait4(p.pid, 0)
    for d in drivers:
        d.quit()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("ravix ended with %d: %s" % (os.waitstatus_to_exitcode(status), open(err_path).read()))
    return usage.ru_utime + usage.ru_stime, figures


def main():
    ravix, sim = sys.argv[1], sys.argv[2]
    seconds = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    n_boards = int(sys.argv[4]) if len(sys.argv) > 4 else 64
    pages = int(sys.argv[5]) if len(sys.argv) > 5 else 3
    with tempfile.TemporaryDirectory() as work:
        p, boards = start_sim(sim, n_boards, work)
        try:
            plain, _ = run(ravix, boards, seconds, work, False, 0)
            served, figures = run(ravix, boards, seconds, work, True, pages)
        finally:
            p.kill()
            p.wait()
    print("%d boards x 1000 conversions/s for %d s" % (n_boards, seconds))
    print("  tool processor time without --http: %.2f s (%.1f %% of a core)" % (plain, 100 * plain / seconds))
    print("  tool processor time with --http and %d pages: %.2f s (%.1f %% of a core)"
          % (pages, served, 100 * served / seconds))
    print("  ratio: %.2f" % (served / plain))
    for n, (rate, bps) in enumerate(figures):
        print("  page %d: %.1f updates/s, %.0f bytes/s (%.1f KB/s) of live stream" % (n + 1, rate, bps, bps / 1024))


if __name__ == "__main__":
    main()
