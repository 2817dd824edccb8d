#!/usr/bin/env bash
# Builds every front end (the operator program, the command-line tool `ravix`,
# the Python package), starts eight simulated boards on 127.0.0.1 ...
# 127.0.0.8, port 23, each showing signals of its own on every channel, and
# then the operator program in the foreground; the boards stop when it exits.
# Without a display the program runs on a virtual display (Xvfb) through a
# short script and leaves a screenshot.
#   ./run.sh                    eight boards and the program
#   ./run.sh --boards           the eight boards alone, until Ctrl+C (for the
#                               CLI and the Python examples: ./shell.sh)
#   ./run.sh --boards --broker  and an MQTT broker (Mosquitto) on
#                               127.0.0.1:11883 for --publish
#   ./run.sh --verbose          other options go to vorla-sim (see its --help)
# RAVIX_BUILD_DIR chooses another build folder (default: build),
# RAVIX_BROKER_PORT another port for the broker.
set -euo pipefail
cd "$(dirname "$0")"
build_dir="${RAVIX_BUILD_DIR:-build}"
broker_port="${RAVIX_BROKER_PORT:-11883}"

tools/install-deps.sh run

boards_only=0
broker=0
sim_args=()
for arg in "$@"; do
  case "$arg" in
    --boards) boards_only=1 ;;
    --broker) broker=1 ;;
    *) sim_args+=("$arg") ;;
  esac
done

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" --target vorla-sim ravix-demo ravix-cli ravix

boards=()
for i in 1 2 3 4 5 6 7 8; do
  boards+=(--board "127.0.0.$i:23")
done

cleanup=()
stop_all() {
  local i
  for (( i = ${#cleanup[@]} - 1; i >= 0; i-- )); do eval "${cleanup[$i]}"; done
}
trap stop_all EXIT
trap 'exit 130' INT TERM

if [ "$broker" = 1 ]; then
  broker_dir="$(mktemp -d)"
  cleanup+=("rm -rf '$broker_dir'")
  printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\n' "$broker_port" >"$broker_dir/mosquitto.conf"
  "$(command -v mosquitto || echo /usr/sbin/mosquitto)" -c "$broker_dir/mosquitto.conf" >"$broker_dir/log" 2>&1 &
  broker_pid=$!
  cleanup+=("kill -TERM $broker_pid 2>/dev/null || true; wait $broker_pid 2>/dev/null || true")
  until (exec 3<>"/dev/tcp/127.0.0.1/$broker_port") 2>/dev/null; do
    if ! kill -0 "$broker_pid" 2>/dev/null; then
      echo "run.sh: the broker did not start on 127.0.0.1:$broker_port (RAVIX_BROKER_PORT picks another port):" >&2
      cat "$broker_dir/log" >&2
      exit 1
    fi
    sleep 0.1
  done
  echo "run.sh: MQTT broker (Mosquitto) at 127.0.0.1:$broker_port (--publish mqtt://127.0.0.1:$broker_port/PREFIX)"
fi

log="$(mktemp)"
"$build_dir/sim/vorla-sim" "${boards[@]}" --demo-signals "${sim_args[@]}" >"$log" 2>&1 &
sim_pid=$!
tail -n +1 -f --pid="$sim_pid" "$log" &
cleanup+=("kill -TERM $sim_pid 2>/dev/null || true; wait $sim_pid 2>/dev/null || true; rm -f '$log'")

# Wait until every board listens; a port the boards cannot take ends
# vorla-sim with a message that says what to do.
until grep -q "boards running" "$log"; do
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    wait "$sim_pid" && status=0 || status=$?
    sleep 0.2   # let tail show the message
    exit "$status"
  fi
  sleep 0.1
done
echo "run.sh: eight simulated boards at 127.0.0.1 ... 127.0.0.8, TCP port 23"
echo "run.sh: ./shell.sh in another terminal gives ravix and python3 with the package ravix"

if [ "$boards_only" = 1 ]; then
  echo "run.sh: the boards run until Ctrl+C"
  wait "$sim_pid" && status=0 || status=$?
  exit "$status"
fi

# --- The operator program -------------------------------------------------
# Its settings live beside the driver. On a first run the program writes its
# start values (offscreen, without a window), and the eight slots are given
# the eight boards' addresses, so that one click connects, and a readable
# graph (tools/seed-settings.sh).
settings="$build_dir/driver/Ravix.cfg"
if [ ! -e "$settings" ]; then
  quit_script="$(mktemp)"
  echo quit >"$quit_script"
  QT_QPA_PLATFORM=offscreen "$build_dir/demo/ravix-demo" --script "$quit_script" >/dev/null 2>&1 || true
  rm -f "$quit_script"
  if [ -e "$settings" ]; then
    tools/seed-settings.sh "$settings" 127.0.0
  else
    for i in 1 2 3 4 5 6 7 8; do printf 'IP Address : 127.0.0.%s\r\n' "$i"; done >"$settings"
  fi
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$build_dir/demo/ravix-demo" && status=0 || status=$?
  exit "$status"
fi

# No display: a virtual one, and a script that connects slot 0, prints its
# log and takes a screenshot of the main window.
echo "run.sh: no display found; running the program on a virtual display (Xvfb) with a short script"
display_no=$(( 90 + RANDOM % 100 ))
Xvfb ":$display_no" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
cleanup+=("kill $xvfb_pid 2>/dev/null || true")
for _ in $(seq 50); do
  [ -S "/tmp/.X11-unix/X$display_no" ] && break
  sleep 0.1
done
screenshot="$PWD/$build_dir/ravix-demo-screenshot.png"
script="$(mktemp)"
cat >"$script" <<SCRIPT
# A first look: connect slot 0, show its log, take a picture.
click Connect
wait Connect "&Disconnect" 40
print EvtLogWnd
screenshot frmMain "$screenshot"
quit
SCRIPT
DISPLAY=":$display_no" "$build_dir/demo/ravix-demo" --script "$script" && status=0 || status=$?
rm -f "$script"
[ -f "$screenshot" ] && echo "run.sh: screenshot of the main window: $screenshot"
exit "$status"
