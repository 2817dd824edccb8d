"""ravix scan with 64 boards at 1000 conversions/s and --http, three
dashboards open in headless Chromium, beside the same run without --http:
the tool's processor time and their ratio, each page's updates per second
and the bytes its live stream brought per second.

    dashboard_bench.py RAVIX VORLA_SIM [SECONDS] [BOARDS] [PAGES] [RUNS] [--busy-pages] [--compare OTHER_RAVIX]

The tool uses well under a tenth of a core, so on a shared machine one pair
of runs says little: the pairs run RUNS times (default 3), plain and --http
in turn (plain first in one run, last in the next), and the ratio is given
as median and spread. Three pages drawing 64
plots ten times a second load the machine far more than the tool does, and
a process beside them spends more processor time on the same work. With
--busy-pages the plain run has the same pages open on the dashboard of a
second tool scanning a second simulated rack (not measured), so that both
runs share the machine with busy browsers alike and the ratio shows the
tool's own work.

With --compare, each run also has OTHER_RAVIX (another build of the tool)
scan with --http and the same pages beside the first (the two take turns
at coming first): two builds measured under the same load, each against
the same plain run.
"""

import os
import re
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service


def start_sim(sim, boards, work, name="sim.out"):
    out = open(os.path.join(work, name), "w")
    p = subprocess.Popen([sim] + ["--board", "127.0.0.1:0"] * boards + ["--signal", "0=dc=1,sine=2,hz=1"],
                         stdout=out, stderr=subprocess.STDOUT)
    for _ in range(200):
        text = open(os.path.join(work, name)).read()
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


def thread_seconds(pid):
    """Processor seconds so far of the process's threads by name."""
    ticks = os.sysconf("SC_CLK_TCK")
    by_name = {}
    try:
        for t in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/stat" % (pid, t)) as f:
                text = f.read()
            name = text[text.index("(") + 1:text.rindex(")")]
            fields = text[text.rindex(")") + 2:].split()
            name = re.sub(r"-\d+$", "", name)
            by_name[name] = by_name.get(name, 0.0) + (int(fields[11]) + int(fields[12])) / ticks
    except (FileNotFoundError, ProcessLookupError):
        pass
    return by_name


def http_url(err_path):
    for _ in range(200):
        m = re.search(r"metrics at (http://127\.0\.0\.1:\d+/)", open(err_path).read())
        if m:
            return m.group(1)
        time.sleep(0.05)
    sys.exit("no --http address: " + open(err_path).read())


def run(ravix, boards, seconds, work, http, pages, other_boards=None):
    """(processor seconds of the tool, per page (updates/s, bytes/s), processor seconds by thread name)."""
    argv = [ravix, "scan", *boards, "--rate", "1000", "--chan", "0", "--duration", str(seconds), "--format", "none"]
    if http:
        argv += ["--http", "0"]
    err_path = os.path.join(work, "ravix-%s.err" % ("http" if http else "plain"))
    p = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=open(err_path, "w"))
    figures = []
    drivers = []
    started = time.monotonic()
    other = None
    if not http and other_boards:
        other_err = os.path.join(work, "ravix-other.err")
        other = subprocess.Popen([ravix, "scan", *other_boards, "--rate", "1000", "--chan", "0", "--duration",
                                  str(seconds + 30), "--format", "none", "--http", "0"],
                                 stdout=subprocess.DEVNULL, stderr=open(other_err, "w"))
        url = http_url(other_err)
        for n in range(pages):
            d = browser(work, n)
            d.get(url)
            drivers.append(d)
    if http:
        url = http_url(err_path)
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
    # The threads' shares shortly before the tool ends (after it they are gone).
    time.sleep(max(seconds - 1 - (time.monotonic() - started), 0))
    threads = thread_seconds(p.pid)
    _, status, usage = os.wait4(p.pid, 0)
    for d in drivers:
        d.quit()
    if other:
        other.kill()
        other.wait()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("ravix ended with %d: %s" % (os.waitstatus_to_exitcode(status), open(err_path).read()))
    return usage.ru_utime + usage.ru_stime, figures, threads


def median(values):
    v = sorted(values)
    return v[len(v) // 2] if len(v) % 2 else (v[len(v) // 2 - 1] + v[len(v) // 2]) / 2


def main():
    args = sys.argv[1:]
    other = None
    if "--compare" in args:
        k = args.index("--compare")
        other = args[k + 1]
        del args[k:k + 2]
    busy = "--busy-pages" in args
    args = [a for a in args if a != "--busy-pages"]
    ravix, sim = args[0], args[1]
    seconds = int(args[2]) if len(args) > 2 else 20
    n_boards = int(args[3]) if len(args) > 3 else 64
    pages = int(args[4]) if len(args) > 4 else 3
    runs = int(args[5]) if len(args) > 5 else 3
    print("%d boards x 1000 conversions/s for %d s, %d runs each%s"
          % (n_boards, seconds, runs, ", the plain run beside %d pages of a second tool" % pages if busy else ""))
    tools = [("", ravix)] + ([("other ", other)] if other else [])
    ratios = {name: [] for name, _ in tools}
    seconds_of = {name: [] for name, _ in tools}
    plains = []
    with tempfile.TemporaryDirectory() as work:
        p, boards = start_sim(sim, n_boards, work)
        p2, other_boards = start_sim(sim, n_boards, work, "sim2.out") if busy else (None, None)
        try:
            for k in range(runs):
                # The load of a shared machine drifts: the plain run comes
                # first in one run, last in the next, and the two builds
                # take turns likewise.
                order = [None] + (tools if k % 2 == 0 else tools[::-1])
                served = {}
                for entry in (order if k % 2 == 0 else order[::-1]):
                    if entry is None:
                        plain, _, _ = run(ravix, boards, seconds, work, False, pages, other_boards)
                    else:
                        served[entry[0]] = run(entry[1], boards, seconds, work, True, pages)
                plains.append(plain)
                print("  run %d: without --http %.2f s (%.1f %% of a core)" % (k + 1, plain, 100 * plain / seconds))
                for name, _ in tools:
                    cpu, figures, threads = served[name]
                    ratios[name].append(cpu / plain)
                    seconds_of[name].append(cpu)
                    web = sum(v for n, v in threads.items() if n.startswith("civetweb"))
                    print("    %swith --http and %d pages %.2f s (%.1f %%; its web server's threads %.3f s), ratio %.2f"
                          % (name, pages, cpu, 100 * cpu / seconds, web, cpu / plain))
                    for n, (rate, bps) in enumerate(figures):
                        print("      page %d: %.1f updates/s, %.0f bytes/s (%.1f KB/s) of live stream"
                              % (n + 1, rate, bps, bps / 1024))
        finally:
            for q in (p, p2):
                if q:
                    q.kill()
                    q.wait()
    print("  without --http: median %.2f s, from %.2f to %.2f" % (median(plains), min(plains), max(plains)))
    for name, _ in tools:
        t = seconds_of[name]
        print("  %swith --http: median %.2f s, from %.2f to %.2f" % (name, median(t), min(t), max(t)))
        r = ratios[name]
        print("  %sratio: median %.2f, from %.2f to %.2f over %d runs" % (name, median(r), min(r), max(r), len(r)))


if __name__ == "__main__":
    main()
