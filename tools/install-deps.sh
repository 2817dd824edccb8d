#!/usr/bin/env bash
# Installs the Debian packages the project needs that are missing (apt-get,
# with sudo when not root).
#   tools/install-deps.sh run    what building and running the programs needs
#   tools/install-deps.sh test   that, and the test, benchmark and fuzzing tools
# Then the dashboard's plotting library (uPlot, pinned in tools/web) from the
# npm registry into tools/web/node_modules, where the build takes it from.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libcli11-dev libmosquitto-dev libhdf5-dev zlib1g-dev hdf5-tools libcivetweb-dev libsystemd-dev python3 python3-numpy python3-h5py xvfb xauth)
# The README's examples: a broker and its clients (./run.sh --broker,
# mosquitto_sub), paho for the Python subscribers, matplotlib for the plots.
packages+=(mosquitto mosquitto-clients python3-paho-mqtt python3-matplotlib)
if [ "${1:-test}" = "test" ]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev python3-pytest openssl iproute2 prometheus chromium chromium-driver python3-selenium)
  packages+=(python3-xarray python3-h5netcdf python3-netcdf4 netcdf-bin)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
web="$(cd "$(dirname "$0")" && pwd)/web"
if [ ! -f "$web/node_modules/uplot/dist/uPlot.iife.min.js" ]; then
  # The lock file pins the version and its checksum.
  npm ci --prefix "$web" --no-audit --no-fund
fi
