#!/usr/bin/env bash
# Installs the Debian packages the project needs that are missing (apt-get,
# with sudo when not root).
#   tools/install-deps.sh run    what building and running the programs needs
#   tools/install-deps.sh test   that, and the test, benchmark and fuzzing tools
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libcli11-dev libmosquitto-dev libhdf5-dev zlib1g-dev hdf5-tools python3 python3-numpy python3-h5py xvfb xauth)
if [ "${1:-test}" = "test" ]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev python3-pytest mosquitto python3-paho-mqtt openssl iproute2
             python3-xarray python3-h5netcdf python3-netcdf4 netcdf-bin)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
