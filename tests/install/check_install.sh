#!/usr/bin/env bash
# check_install.sh BUILD_DIR CONSUMER_SOURCE WORK_DIR
set -euo pipefail
build=$1 consumer=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
prefix=$work/P
cmake --install "$build" --prefix "$prefix" >/dev/null

for f in lib/libravix.so lib/libravix_platform.so include/ravix/ravix.h include/ravix/message_loop.h \
         bin/vorla-sim lib/cmake/Ravix/RavixConfig.cmake lib/pkgconfig/ravix.pc; do
  [ -e "$prefix/$f" ] || { echo "missing $f"; exit 1; }
done

# Each library finds the other beside itself.
readelf -d "$prefix/lib/libravix.so" | grep -q 'RUNPATH.*\$ORIGIN' || { echo "libravix.so has no \$ORIGIN runpath"; exit 1; }

# Only the documented C symbols leave the driver.
exports=$(nm -D --defined-only "$prefix/lib/libravix.so" | awk '{print $3}' | grep -v '^_' | sort)
count=$(echo "$exports" | grep -c '^Pub_')
[ "$count" -eq 44 ] || { echo "expected 44 Pub_ exports, found $count"; echo "$exports"; exit 1; }
others=$(echo "$exports" | grep -v -e '^Pub_' -e '^DLL_Error_msg$' || true)
[ -z "$others" ] || { echo "unexpected driver exports: $others"; exit 1; }
platform_c=$(nm -D --defined-only "$prefix/lib/libravix_platform.so" | awk '{print $3}' | grep '^ravix_' | sort | tr '\n' ' ')
[ "$platform_c" = "ravix_message_fd ravix_pump_messages ravix_set_idle_hook " ] ||
  { echo "unexpected platform C exports: $platform_c"; exit 1; }

# A C program through the CMake package.
cmake -S "$consumer" -B "$work/cmake-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
"$work/cmake-build/consumer"

# The same program through pkg-config.
PKG_CONFIG_PATH="$prefix/lib/pkgconfig" cc -std=c11 "$consumer/main.c" -o "$work/pc-consumer" \
  $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs ravix) -Wl,-rpath,"$prefix/lib"
"$work/pc-consumer"
# The command-line tool runs from the prefix.
if [ -e "$build/cli/ravix" ]; then
  "$prefix/bin/ravix" --help >/dev/null || { echo "bin/ravix from the prefix failed"; exit 1; }
  # The dashboard beside the installed tool: --http serves it before any
  # board answers (none does on port 1).
  "$prefix/bin/ravix" scan 127.0.0.1:1 --rate 100 --chan 0 --scans 1 --http 0 2>"$work/http.err" || true
  grep -q "metrics at http://127.0.0.1:" "$work/http.err" ||
    { echo "ravix --http from the prefix found no dashboard:"; cat "$work/http.err"; exit 1; }
  # The service unit, checked by systemd's own verifier where it is installed.
  unit="$prefix/lib/systemd/system/ravix-scan@.service"
  [ -s "$unit" ] || { echo "missing lib/systemd/system/ravix-scan@.service"; exit 1; }
  for key in Type=notify Restart=on-failure WatchdogSec= ExecStart=; do
    grep -q "^$key" "$unit" || { echo "ravix-scan@.service has no $key"; exit 1; }
  done
  if command -v systemd-analyze >/dev/null; then
    mkdir -p "$work/unit"
    sed "s|^ExecStart=[^ ]*|ExecStart=$prefix/bin/ravix|" "$unit" >"$work/unit/ravix-scan@.service"
    ln -sf ravix-scan@.service "$work/unit/ravix-scan@hall2.service"
    # The verifier warns on standard error and still exits 0.
    systemd-analyze verify "$work/unit/ravix-scan@hall2.service" >"$work/unit.out" 2>&1 &&
      ! grep -q "ravix-scan@" "$work/unit.out" ||
      { echo "systemd-analyze verify:"; cat "$work/unit.out"; exit 1; }
  else
    echo "systemd-analyze is not installed: the unit's syntax is not verified"
  fi
fi

# The operator program finds the driver by its bare name through its runpath,
# starts offscreen from the prefix, and ends in order at the script's quit.
if [ -e "$build/demo/ravix-demo" ]; then
  [ -x "$prefix/bin/ravix-demo" ] || { echo "missing bin/ravix-demo"; exit 1; }
  readelf -d "$prefix/bin/ravix-demo" | grep -q 'RUNPATH.*\$ORIGIN/../lib' ||
    { echo "ravix-demo has no \$ORIGIN/../lib runpath"; exit 1; }
  printf 'expect ScanAcquisitionMethod "EventThread-Timer"\nquit\n' >"$work/quit.script"
  QT_QPA_PLATFORM=offscreen "$prefix/bin/ravix-demo" --script "$work/quit.script" >"$work/demo.out" 2>&1 ||
    { echo "ravix-demo from the prefix failed:"; cat "$work/demo.out"; exit 1; }
  [ -s "$prefix/lib/Ravix.cfg" ] || { echo "ravix-demo wrote no settings beside the driver"; exit 1; }
fi
echo "install layout and consumers OK"
