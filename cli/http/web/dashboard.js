// The dashboard of `ravix scan --http`: a tile per board and a large plot
// of a chosen one, fed by the tool's live stream of min/max buckets. What
// was drawn is kept on each tile as data attributes, so that a test can
// read it.
"use strict";

const FINE_SECONDS = 60;     // buckets as sent, for windows up to a minute
const COARSE_SECONDS = 600;  // one min/max per second beyond
const TILE_SECONDS = 10;
const TILE_REDRAW_MS = 250;

let token = sessionStorage.getItem("ravixToken") || "";
let boards = [];             // from /api/boards: label, columns, buffers, tile
let chosen = 0;
let large = null;
let frames = 0;
let lastTileDraw = 0;
let bytes = 0;               // of the stream, for the benchmark

function headers() { return token ? { Authorization: "Bearer " + token } : {}; }

async function get(path) {
  for (;;) {
    const r = await fetch(path, { headers: headers(), cache: "no-store" });
    if (r.status !== 401) return r;
    token = window.prompt("Token for this rack (the first line of its --http-token-file):") || "";
    sessionStorage.setItem("ravixToken", token);
  }
}

function newSeries(nColumns) {
  const s = { t: [] };
  for (let c = 0; c < nColumns; ++c) { s["min" + c] = []; s["max" + c] = []; }
  return s;
}

function push(s, t, values, nColumns) {
  s.t.push(t);
  for (let c = 0; c < nColumns; ++c) {
    s["min" + c].push(values[2 * c]);
    s["max" + c].push(values[2 * c + 1]);
  }
}

function trim(s, tFrom) {
  let n = 0;
  while (n < s.t.length && s.t[n] < tFrom) ++n;
  if (n === 0) return;
  for (const k of Object.keys(s)) s[k].splice(0, n);
}

function plotData(s, nColumns, tFrom) {
  let n = 0;
  while (n < s.t.length && s.t[n] < tFrom) ++n;
  const data = [s.t.slice(n)];
  for (let c = 0; c < nColumns; ++c) { data.push(s["min" + c].slice(n)); data.push(s["max" + c].slice(n)); }
  return data;
}

const COLOURS = ["#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b", "#e377c2", "#17becf"];

function plotOptions(b, width, height, small) {
  const series = [{}];
  b.columns.forEach((name, c) => {
    const stroke = COLOURS[c % COLOURS.length];
    series.push({ label: name + " min", stroke, width: 1 });
    series.push({ label: name + " max", stroke, width: 1 });
  });
  return {
    width, height, series,
    legend: { show: !small },
    cursor: { show: !small },
    scales: { x: { time: true } },
    axes: small ? [{ show: false }, { size: 40, font: "10px sans-serif" }] : [{}, { label: "V" }],
  };
}

function makeTile(b, i) {
  const el = document.createElement("div");
  el.className = "tile";
  el.dataset.board = b.label;
  el.dataset.state = b.state;
  el.dataset.points = "0";
  el.innerHTML = '<div class="head"><span class="label"></span><span class="state"></span></div>' +
                 '<div class="rate"></div><div class="counters"></div><div class="plot"></div>';
  el.querySelector(".label").textContent = b.label;
  el.addEventListener("click", () => choose(i));
  document.getElementById("tiles").appendChild(el);
  b.tile = el;
  b.plot = new uPlot(plotOptions(b, 240, 80, true), plotData(b.fine, b.columns.length, 0), el.querySelector(".plot"));
}

function choose(i) {
  chosen = i;
  document.getElementById("board").value = String(i);
  boards.forEach((b, k) => b.tile.classList.toggle("chosen", k === i));
  if (large) large.destroy();
  const b = boards[i];
  const host = document.getElementById("large-plot");
  large = new uPlot(plotOptions(b, host.clientWidth || 900, 300, false), [[]], host);
  drawLarge();
}

function drawLarge() {
  const b = boards[chosen];
  if (!b || !large) return;
  const seconds = Number(document.getElementById("window").value);
  const tNow = Date.now() / 1000;
  const s = seconds <= FINE_SECONDS ? b.fine : b.coarse;
  large.setData(plotData(s, b.columns.length, tNow - seconds));
  const st = document.getElementById("large-state");
  st.textContent = b.label + ": " + b.state;
  st.className = "state state-" + b.state;
  document.getElementById("large").dataset.board = b.label;
  document.getElementById("large").dataset.window = String(seconds);
}

function coarsen(b, t, values) {
  const second = Math.floor(t);
  const n = b.columns.length;
  if (b.coarseOpen === null || b.coarseOpen.t !== second) {
    if (b.coarseOpen) push(b.coarse, b.coarseOpen.t, b.coarseOpen.v, n);
    b.coarseOpen = { t: second, v: values.slice() };
    return;
  }
  for (let c = 0; c < n; ++c) {
    b.coarseOpen.v[2 * c] = Math.min(b.coarseOpen.v[2 * c], values[2 * c]);
    b.coarseOpen.v[2 * c + 1] = Math.max(b.coarseOpen.v[2 * c + 1], values[2 * c + 1]);
  }
}

function countersText(c) {
  return "scans " + c.scans + " · chk " + c.checksum_errors + " · ovf " + c.overflows + " · A/D " + c.ad_faults +
         " · reconn " + c.reconnects + " · lost " + c.seconds_lost.toFixed(1) + " s";
}

function applyFrame(f) {
  const tNow = f.t / 1000;
  let scanning = 0;
  f.boards.forEach((fb, i) => {
    const b = boards[i];
    if (!b) return;
    const n = b.columns.length;
    for (const p of fb.pts) {
      const t = (f.t + p[0]) / 1000, values = p.slice(1);
      push(b.fine, t, values, n);
      coarsen(b, t, values);
      b.last = values;
      b.drawn += 1;
    }
    trim(b.fine, tNow - FINE_SECONDS);
    trim(b.coarse, tNow - COARSE_SECONDS);
    b.state = fb.state;
    if (fb.state === "scanning") ++scanning;
    const el = b.tile;
    el.dataset.state = fb.state;
    el.dataset.points = String(b.drawn);
    if (b.last) { el.dataset.lastMin = String(b.last[0]); el.dataset.lastMax = String(b.last[1]); }
    const st = el.querySelector(".state");
    st.textContent = fb.state;
    st.className = "state state-" + fb.state;
    const c = fb.counters;   // in every few frames, and whenever a state changed
    if (c) {
      el.dataset.scans = String(c.scans);
      el.dataset.losses = (c.checksum_errors + c.overflows + c.ad_faults + c.reconnects) > 0 ? "1" : "0";
      el.querySelector(".rate").textContent = fb.rate.toFixed(1) + " scans/s";
      el.querySelector(".counters").textContent = countersText(c);
    }
  });
  document.getElementById("summary").textContent = scanning + " of " + boards.length + " boards scanning";
  frames += 1;
  document.body.dataset.frames = String(frames);
  const tDraw = performance.now();
  if (tDraw - lastTileDraw >= TILE_REDRAW_MS) {
    lastTileDraw = tDraw;
    for (const b of boards) b.plot.setData(plotData(b.fine, b.columns.length, tNow - TILE_SECONDS));
  }
  drawLarge();
}

async function stream() {
  for (;;) {
    try {
      const r = await get("api/stream");
      const reader = r.body.getReader();
      const decoder = new TextDecoder();
      let text = "";
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        bytes += value.length;
        document.body.dataset.bytes = String(bytes);
        text += decoder.decode(value, { stream: true });
        let n;
        while ((n = text.indexOf("\n\n")) >= 0) {
          const event = text.slice(0, n);
          text = text.slice(n + 2);
          if (event.startsWith("data: ")) applyFrame(JSON.parse(event.slice(6)));
        }
      }
    } catch (e) { /* the tool went away: try again */ }
    document.getElementById("summary").textContent = "no connection to the tool; trying again";
    await new Promise((res) => setTimeout(res, 1000));
  }
}

async function start() {
  const r = await get("api/boards");
  const list = await r.json();
  const select = document.getElementById("board");
  boards = list.map((x, i) => {
    const columns = x.columns;
    const opt = document.createElement("option");
    opt.value = String(i);
    opt.textContent = x.board;
    select.appendChild(opt);
    return { label: x.board, columns, state: x.state, fine: newSeries(columns.length),
             coarse: newSeries(columns.length), coarseOpen: null, last: null, drawn: 0 };
  });
  boards.forEach(makeTile);
  select.addEventListener("change", () => choose(Number(select.value)));
  document.getElementById("window").addEventListener("change", drawLarge);
  if (boards.length) choose(0);
  document.body.dataset.ready = "1";
  stream();
}

start();
