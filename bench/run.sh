#!/usr/bin/env bash
# All benchmarks of the project in one run, side by side:
#   - decoding and statistics per point (bench_decode)
#   - command round trip through the driver beside a raw request/reply (bench_command)
#   - points per second and processor time per point in each delivery mode
#     beside a raw reader, idle processor use with 8 boards, 8 boards scanning
#     (bench_delivery)
#   - a rack of 64 boards served by vorla-sim in its own process: processor
#     share and time per point in each mode, its ratio to the Timer mode, and
#     8 idle boards (bench_rack)
#   - one flooding board into NumPy through the Python package, beside the
#     driver's own reads in the same run (python_bench.py)
#   - 64 boards through ravix scan --publish and a local Mosquitto broker to
#     one subscriber: messages and points per second, processor time beside
#     the same run without publishing, latency to the subscriber, loss
#     (mqtt_bench.py)
#   - the operator program offscreen with 8 boards scanning at 1000
#     conversions/s in each data-collection method: its processor share and
#     the longest block of its window thread, and idle with 8 boards connected:
#     its wake-ups per second and processor share (bench_demo)
#   - ravix scan recording 64 boards at 1000 conversions/s writing nothing,
#     CSV and HDF5: processor share, memory, bytes per point, the HDF5 run's
#     processor time against writing nothing; the HDF5 deflate levels
#     (bench_recording)
#   - 64 boards at 1000 conversions/s through ravix scan --http with three
#     dashboards open in headless Chromium, beside the same run without
#     --http: the tool's processor time and its ratio, each page's updates
#     per second and live-stream bytes per second (dashboard_bench.py)
#   ./bench/run.sh [seconds per delivery run] [seconds per rack run] [seconds per program method]
#                  [seconds per recording run]
#     (default 3, 10, 60 and 60)
#   ./bench/run.sh --soak [seconds] [mode] [boards]
#     the soak run in the AddressSanitizer build, LeakSanitizer checking leaks
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--soak" ]; then
  shift
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAVIX_SANITIZE=address >/dev/null
  cmake --build build-asan --target soak
  ASAN_OPTIONS=detect_leaks=1 ./build-asan/bench/soak "${1:-600}" "${2:-eventcallback}" "${3:-16}"
  exit $?
fi

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench --target bench_decode bench_command bench_delivery bench_rack bench_demo bench_recording

echo "== Decoding and statistics per point"
./build-bench/bench/bench_decode --benchmark_min_time=0.5
echo
echo "== Command round trip (polled conversion)"
./build-bench/bench/bench_command --benchmark_min_time=1
echo
echo "== Delivery modes"
./build-bench/bench/bench_delivery "${1:-3}"
echo
echo "== A rack of 64 boards"
./build-bench/bench/bench_rack "${2:-10}"
echo
echo "== The operator program: 8 boards scanning in each method"
./build-bench/bench/bench_demo "${3:-60}"
echo
echo "== ravix scan recording 64 boards: nothing, CSV, HDF5"
./build-bench/bench/bench_recording "${4:-60}"
echo
echo "== Python package: one flooding board into NumPy"
cmake --build build-bench --target ravix vorla-sim
./build-bench/python/ravix-python bench/python_bench.py ./build-bench/sim/vorla-sim "${1:-3}"
echo
echo "== Publishing: 64 boards through a local broker to one subscriber"
cmake --build build-bench --target ravix-cli
./build-bench/python/ravix-python bench/mqtt_bench.py ./build-bench/cli/ravix ./build-bench/sim/vorla-sim "${2:-10}"
echo
echo "== The dashboard: 64 boards with --http and three pages in Chromium"
cmake --build build-bench --target ravix-cli ravix-web vorla-sim
/usr/bin/python3 bench/dashboard_bench.py ./build-bench/cli/ravix ./build-bench/sim/vorla-sim "${4:-30}"
