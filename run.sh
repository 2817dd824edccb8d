#!/usr/bin/env bash
# Builds the board simulator and starts eight simulated boards on
# 127.0.0.1 ... 127.0.0.8, port 23, to work against. Ctrl+C stops them.
#   ./run.sh                 eight boards
#   ./run.sh --verbose       options after the script go to vorla-sim (see --help)
# RAVIX_BUILD_DIR chooses another build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")"
build_dir="${RAVIX_BUILD_DIR:-build}"

tools/install-deps.sh run

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" --target vorla-sim

boards=()
for i in 1 2 3 4 5 6 7 8; do
  boards+=(--board "127.0.0.$i:23")
done

log="$(mktemp)"
"$build_dir/sim/vorla-sim" "${boards[@]}" "$@" >"$log" 2>&1 &
sim_pid=$!
tail -n +1 -f --pid="$sim_pid" "$log" &
stop_sim() {
  kill -TERM "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  rm -f "$log"
}
trap stop_sim EXIT
trap 'exit 130' INT TERM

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

# --- The demonstration program -------------------------------------------
# Once it is built, it starts here in the foreground, and the boards stop
# when it exits:
#   cmake --build "$build_dir" --target RavixDemo
#   "$build_dir/demo/RavixDemo"
#   exit $?
# --------------------------------------------------------------------------

echo "run.sh: Ctrl+C stops the boards"
wait "$sim_pid"
