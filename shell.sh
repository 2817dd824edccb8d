#!/usr/bin/env bash
# The one step before the examples of the README: a shell (or one command)
# in which `ravix` and `vorla-sim` are this build's, and `python3` is the
# interpreter that has NumPy, h5py and paho (Debian's /usr/bin/python3) with
# the package `ravix` of this build importable.
#   ./shell.sh               a new shell; `exit` leaves it
#   ./shell.sh COMMAND ...   runs one command in it
# RAVIX_BUILD_DIR chooses the build folder (default: build, as ./run.sh).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build_dir="${RAVIX_BUILD_DIR:-build}"
case "$build_dir" in /*) ;; *) build_dir="$here/$build_dir" ;; esac
if [ ! -x "$build_dir/cli/ravix" ] || [ ! -e "$build_dir/python/bin/python3" ]; then
  echo "shell.sh: no ravix in $build_dir yet; ./run.sh builds it (or cmake --build $build_dir)" >&2
  exit 1
fi
export PATH="$build_dir/cli:$build_dir/sim:$build_dir/python/bin:$PATH"
export PYTHONPATH="$build_dir/python${PYTHONPATH:+:$PYTHONPATH}"
export RAVIX_SHELL="$build_dir"
if [ $# -gt 0 ]; then
  exec "$@"
fi
echo "shell.sh: ravix, vorla-sim and python3 with the package ravix from $build_dir; exit leaves"
exec bash --rcfile <(printf '%s\n' '[ -f ~/.bashrc ] && . ~/.bashrc' 'PS1="(ravix) ${PS1:-\$ }"') -i
