#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
#   ./test.sh                      normal build (build/)
#   ./test.sh --sanitize address   AddressSanitizer + UBSan build (build-asan/)
#   ./test.sh --sanitize thread    ThreadSanitizer build (build-tsan/)
#   extra arguments after -- go to ctest (e.g. -- -L sim)
set -euo pipefail
cd "$(dirname "$0")"

sanitize=""
ctest_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) sanitize="$2"; shift 2 ;;
    --sanitize=*) sanitize="${1#*=}"; shift ;;
    --) shift; ctest_args=("$@"); break ;;
    *) echo "test.sh: unknown option '$1'" >&2; exit 2 ;;
  esac
done

tools/install-deps.sh test

case "$sanitize" in
  "") dir=build ;;
  address) dir=build-asan ;;
  thread) dir=build-tsan ;;
  *) echo "test.sh: --sanitize takes 'address' or 'thread'" >&2; exit 2 ;;
esac

# The sanitizer rounds run the same tests; the benchmarks are built (and
# measured) by the plain round only, and a sanitizer's report needs only line
# tables (-g1), which take about a third off a file's build.
# The plain round fails on a new warning in the project's own code.
extra=(-DRAVIX_WERROR=ON)
if [ -n "$sanitize" ]; then
  extra=(-DRAVIX_WERROR=OFF -DRAVIX_BUILD_BENCH=OFF "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
         "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAVIX_SANITIZE="$sanitize" "${extra[@]}"
cmake --build "$dir"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Qt comes uninstrumented from Debian: its own threads are suppressed for the
# window tests (the driver's threads stay checked).
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/demo/tsan-qt.supp"
# Under a sanitizer the load test's minute of 64 boards proves nothing the
# plain round's does not; a shorter run still checks every point under it.
if [ -n "$sanitize" ]; then
  export RAVIX_LOAD_SECONDS="${RAVIX_LOAD_SECONDS:-20}"
fi
# Many tests wait out a board's limits (10 s, 30 s) without using the
# processor, so run more of them at once than there are cores.
jobs=$(( 2 * $(nproc) > 8 ? 2 * $(nproc) : 8 ))
ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 "${ctest_args[@]}"

# --- fuzz step -------------------------------------------------------------
# A plain ./test.sh with clang at hand also builds the fuzz targets in
# build-fuzz and runs each for a few seconds, two at a time, on a scratch
# copy of its seed corpus (fuzz/corpus stays as it is). A crash, a sanitizer
# report, a broken invariant or an input that hangs fails the run; the
# input that did it is kept and named.
if [ -z "$sanitize" ] && [ ${#ctest_args[@]} -eq 0 ] && command -v clang++ >/dev/null 2>&1; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRAVIX_FUZZ=ON -DRAVIX_BUILD_TESTS=OFF -DRAVIX_BUILD_BENCH=OFF
  cmake --build build-fuzz --target fuzz_targets
  fuzz_scratch=$(mktemp -d)
  fuzz_targets=(fuzz_replies fuzz_scan_stream fuzz_extended fuzz_error_log fuzz_config_lines fuzz_protocol fuzz_settings_file)
  fuzz_failed=()
  run_fuzz_target() {
    mkdir -p "$fuzz_scratch/$1"
    cp fuzz/corpus/"$1"/* "$fuzz_scratch/$1"/
    "build-fuzz/fuzz/$1" -max_total_time=5 -timeout=10 -artifact_prefix="$fuzz_scratch/$1-" \
      "$fuzz_scratch/$1" >"$fuzz_scratch/$1.log" 2>&1
  }
  for (( i = 0; i < ${#fuzz_targets[@]}; i += 2 )); do
    pids=()
    for t in "${fuzz_targets[@]:i:2}"; do
      run_fuzz_target "$t" &
      pids+=("$!")
    done
    for k in "${!pids[@]}"; do
      t="${fuzz_targets[i + k]}"
      if wait "${pids[$k]}"; then
        echo "$t: $(grep -E '^#[0-9]+[[:space:]]+DONE' "$fuzz_scratch/$t.log" | tail -1)"
      else
        fuzz_failed+=("$t")
      fi
    done
  done
  if [ ${#fuzz_failed[@]} -gt 0 ]; then
    for t in "${fuzz_failed[@]}"; do
      echo "=== $t failed; input and log kept in $fuzz_scratch" >&2
      tail -n 40 "$fuzz_scratch/$t.log" >&2
    done
    exit 1
  fi
  rm -rf "$fuzz_scratch"
fi
