"""The dashboard of `ravix scan --http` in headless Chromium, against the
real tool and simulated boards: every board shows up with its state, the
plotted values follow each board's known signal, a killed board is shown
lost and then resumed, and a screenshot of eight boards is taken."""
import os
import re
import signal
import struct
import subprocess
import time

import pytest

RAVIX = os.environ.get("RAVIX_CLI", "")
SIM = os.environ.get("VORLA_SIM", "")
BOARDS = 8
SINE_V = 0.4


def level(i):
    """Board i's known signal: a slow sine of SINE_V around its own level."""
    return -3.0 + 0.8 * i


def wait_for(fn, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = fn()
        if value:
            return value
        time.sleep(0.05)
    return fn()


def start_sim(tmp_path, name, board, i):
    out = open(tmp_path / (name + ".out"), "w")
    p = subprocess.Popen([SIM, "--board", board, "--signal", "0=dc=%g,sine=%g,hz=0.5" % (level(i), SINE_V)],
                         stdout=out, stderr=subprocess.STDOUT, text=True)
    text = wait_for(lambda: (tmp_path / (name + ".out")).read_text() if "Ctrl+C" in (tmp_path / (name + ".out")).read_text() else "", 10)
    m = re.search(r"listening on (127\.0\.0\.1:\d+)", text)
    assert m, text
    return p, m.group(1)


@pytest.fixture
def rack(tmp_path):
    if os.environ.get("RAVIX_SANITIZED"):
        pytest.skip("the browser runs against the plain build only (a sanitized tool under Chromium is too slow)")
    if not os.path.exists("/usr/bin/chromium") or not os.path.exists("/usr/bin/chromedriver"):
        pytest.skip("Debian's chromium and chromium-driver are not installed")
    sims, boards = [], []
    for i in range(BOARDS):
        p, board = start_sim(tmp_path, "sim%d" % i, "127.0.0.1:0", i)
        sims.append(p)
        boards.append(board)
    err = open(tmp_path / "ravix.err", "w")
    tool = subprocess.Popen([RAVIX, "scan", *boards, "--rate", "200", "--chan", "0", "--duration", "300",
                             "--reconnect", "--format", "none", "--http", "0"],
                            stdout=subprocess.DEVNULL, stderr=err, text=True)
    text = wait_for(lambda: (tmp_path / "ravix.err").read_text() if "metrics at" in (tmp_path / "ravix.err").read_text() else "", 10)
    m = re.search(r"metrics at (http://127\.0\.0\.1:\d+/)", text)
    assert m, text
    yield {"url": m.group(1), "boards": boards, "sims": sims, "tmp": tmp_path}
    tool.send_signal(signal.SIGTERM)
    assert tool.wait(30) == 130, (tmp_path / "ravix.err").read_text()
    for p in sims:
        p.kill()
        p.wait()


@pytest.fixture
def browser(tmp_path):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    opts = webdriver.ChromeOptions()
    opts.binary_location = "/usr/bin/chromium"
    for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--user-data-dir=%s" % (tmp_path / "profile"),
                 "--window-size=1400,1000"]:
        opts.add_argument(flag)
    if os.geteuid() == 0:
        opts.add_argument("--no-sandbox")   # Chromium's sandbox refuses to run as root
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=opts)
    yield driver
    driver.quit()


def tiles(driver):
    """Per board label: its tile's data attributes."""
    return driver.execute_script(
        "const r = {}; for (const t of document.querySelectorAll('.tile')) r[t.dataset.board] = Object.assign({}, t.dataset);"
        " return r;")


def png_size(path):
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    return struct.unpack(">II", data[16:24])


def test_dashboard_shows_boards_signals_and_a_lost_link(rack, browser):
    browser.get(rack["url"])
    boards = rack["boards"]
    # Every board with its state within 3 s of opening the page.
    seen = wait_for(lambda: (lambda t: t if len(t) == BOARDS and all(x["state"] == "scanning" for x in t.values()) else None)(tiles(browser)), 3)
    assert seen, tiles(browser)
    assert sorted(seen) == sorted(boards)

    # What each tile drew follows its board's signal: between its level
    # minus and plus the sine, and the sine seen moving.
    def drawn_enough():
        t = tiles(browser)
        return t if all(int(x["points"]) >= 100 for x in t.values()) else None
    t = wait_for(drawn_enough, 15)
    assert t, tiles(browser)
    lows = {b: [] for b in boards}
    for _ in range(30):
        t = tiles(browser)
        for i, b in enumerate(boards):
            lo, hi = float(t[b]["lastMin"]), float(t[b]["lastMax"])
            assert level(i) - SINE_V - 0.02 <= lo <= hi <= level(i) + SINE_V + 0.02, (b, lo, hi)
            lows[b].append(lo)
        time.sleep(0.05)
    for b in boards:
        assert max(lows[b]) - min(lows[b]) > 0.01, (b, lows[b])
    # The plot of every tile has drawn its line.
    inked = browser.execute_script(
        "return [...document.querySelectorAll('.tile canvas')].map(c => { const d = c.getContext('2d')"
        ".getImageData(0, 0, c.width, c.height).data; let n = 0; for (let k = 0; k < d.length; k += 4)"
        " if (d[k + 3] > 0) ++n; return n; });")
    assert len(inked) == BOARDS and all(n > 50 for n in inked), inked
    shot = rack["tmp"] / "dashboard.png"
    browser.save_screenshot(str(shot))
    assert png_size(shot) == (1400, 1000) or png_size(shot)[0] >= 1000
    assert shot.stat().st_size > 30000
    if os.environ.get("RAVIX_DASHBOARD_SHOT"):
        os.replace(shot, os.environ["RAVIX_DASHBOARD_SHOT"])

    # The last board killed: shown lost, then resumed once it is back.
    victim = boards[-1]
    rack["sims"][-1].kill()
    rack["sims"][-1].wait()
    lost = wait_for(lambda: tiles(browser)[victim]["state"] == "lost", 8)
    assert lost, tiles(browser)[victim]
    assert browser.execute_script(
        "return getComputedStyle(document.querySelector('.tile[data-board=\"%s\"] .state')).backgroundColor" % victim) \
        == "rgb(198, 40, 40)"
    assert all(tiles(browser)[b]["state"] == "scanning" for b in boards[:-1])
    p, _ = start_sim(rack["tmp"], "again", victim, BOARDS - 1)
    rack["sims"][-1] = p
    back = wait_for(lambda: tiles(browser)[victim]["state"] == "scanning", 20)
    assert back, tiles(browser)[victim]
    assert wait_for(lambda: tiles(browser)[victim]["losses"] == "1", 3)
    before = int(tiles(browser)[victim]["scans"])
    assert wait_for(lambda: int(tiles(browser)[victim]["scans"]) > before + 50, 5)
