#!/usr/bin/env bash
# Regenerates the pictures of the operator program in docs/ from the current
# build, against a simulated board: the main window connected and while a
# four-channel scan runs, the graph sweeping, the extended-scan sheet and the
# network dialog. The program runs on Qt's offscreen platform (no display
# needed) with a driver folder of its own, so the settings of ./run.sh stay
# as they are.
#   tools/screenshots.sh [FOLDER]      the pictures into FOLDER (default docs)
# RAVIX_BUILD_DIR chooses the build folder (default: build); it must hold a
# build of vorla-sim and ravix-demo. Exit status 77: the board could not take
# its port (23 needs the right to open a low port).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${RAVIX_BUILD_DIR:-build}"
out="$(mkdir -p "${1:-docs}" && cd "${1:-docs}" && pwd)"
for program in "$build_dir/sim/vorla-sim" "$build_dir/demo/ravix-demo" "$build_dir/driver/libravix.so"; do
  [ -e "$program" ] || { echo "screenshots.sh: $program is not built" >&2; exit 2; }
done

work="$(mktemp -d)"
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill -TERM "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A loopback address of its own, so that the boards of ./run.sh or of another
# run may go on meanwhile.
address="127.$(( 100 + RANDOM % 100 )).$(( RANDOM % 250 + 1 )).1"
"$build_dir/sim/vorla-sim" --board "$address:23" \
  --signal 0=sine=2,hz=0.5 --signal 1=sine=1,hz=0.25 --signal 6=dc=-1.5,sine=0.5,hz=1 --signal 7=dc=3 \
  >"$work/sim.log" 2>&1 &
sim_pid=$!
until grep -q "running" "$work/sim.log"; do
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    cat "$work/sim.log" >&2
    sim_pid=""
    exit 77
  fi
  sleep 0.1
done

# The driver is loaded by its bare name; its folder holds the settings.
cp "$build_dir/driver/libravix.so" "$work/"
settings="$work/Ravix.cfg"
echo quit >"$work/quit.txt"
LD_LIBRARY_PATH="$work" QT_QPA_PLATFORM=offscreen "$build_dir/demo/ravix-demo" --script "$work/quit.txt" >/dev/null 2>&1
tools/seed-settings.sh "$settings" "$address"

cat >"$work/pictures.txt" <<SCRIPT
click "Connect"
wait Connect "&Disconnect" 40
screenshot frmMain "$out/ravix-demo-main.png"
# The network dialog is modal: the next steps act inside it.
click cfgVorla
screenshot CfgVorlaDlg "$out/ravix-demo-network.png"
click OKButton
type ComboRate "1000"
click SndRateBtn
tick OptMultiChan on
type ComboScanArg "4"
click BtnScan
sleep 1.5
screenshot frmMain "$out/ravix-demo-scan.png"
click ShowGraphic
# AD0 is drawn from the start; Select Channels adds AD1, channel 6 and channel 7.
click "Select Channels"
tick ChkAD1Chan(0) on
tick chkAD6Chan on
tick chkAD7chan on
click frmGraphChanSet.CmdOK
sleep 2.5
screenshot frmGraph "$out/ravix-demo-graph.png"
click BtnScan
wait BtnScan "Start Scan" 20
tick ChkExtScan on
click CmdExtScanSetup
tick ChkAD0(0) on
tick ChkAD0(1) on
tick ChkAD1(0) on
screenshot FrmExtScan "$out/ravix-demo-extended.png"
quit
SCRIPT
LD_LIBRARY_PATH="$work" QT_QPA_PLATFORM=offscreen "$build_dir/demo/ravix-demo" --script "$work/pictures.txt" \
  >"$work/script.log" 2>&1 || { cat "$work/script.log" >&2; exit 1; }

# Every picture there, and more than a blank window (a plain area packs into
# a few hundred bytes).
status=0
for name in main network scan graph extended; do
  picture="$out/ravix-demo-$name.png"
  size=$(stat -c %s "$picture" 2>/dev/null || echo 0)
  if [ "$size" -lt 8000 ]; then
    echo "screenshots.sh: $picture is missing or nearly empty ($size bytes)" >&2
    status=1
  else
    echo "screenshots.sh: $picture"
  fi
done
exit "$status"
