#!/usr/bin/env bash
# Builds the whole project a second time with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer (warnings as errors), runs the whole test suite in
# that build, replays every fuzz target's seed corpus and regression inputs
# (part of the suite), then runs each fuzz target briefly on a copy of its corpus.
#   scripts/sanitize.sh [--fuzz-seconds N]   N seconds per fuzz target (default 5; 0 skips the runs)
# The build goes to build-sanitize/ (or $MIRVEK_SANITIZE_BUILD_DIR). A sanitizer
# report, a failing test or a fuzz finding ends the script with a non-zero status.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MIRVEK_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
fuzz_seconds=5

while [ $# -gt 0 ]; do
  case "$1" in
    --fuzz-seconds)
      [ $# -ge 2 ] || { echo "sanitize: --fuzz-seconds needs a value" >&2; exit 2; }
      fuzz_seconds="$2"
      shift 2
      ;;
    -h | --help) sed -n '2,9s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; exit 0 ;;
    *) echo "sanitize: unknown option: $1" >&2; exit 2 ;;
  esac
done
case "$fuzz_seconds" in
  '' | *[!0-9]*) echo "sanitize: --fuzz-seconds takes a whole number" >&2; exit 2 ;;
esac

# One report is enough to fail; stack traces name the place.
export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/fuzz/lsan.supp:print_suppressions=0}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  # The archiver and linker stay the GNU ones of build-essential: CMake would
  # take LLVM's where they happen to be installed, which the list does not name.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_AR="$(command -v ar)" -DCMAKE_RANLIB="$(command -v ranlib)" -DCMAKE_LINKER="$(command -v ld)" \
    -DMIRVEK_FUZZ=ON -DMIRVEK_WERROR=ON -DBUILD_BENCHMARKS=OFF
fi
cmake --build "$build" --parallel "$(nproc)"
# The clang tool chain and its runtime are on the install list too.
MIRVEK_BUILD_DIR="$build" "$root/scripts/check-deps.sh"

export QT_QPA_PLATFORM=offscreen
(cd "$build" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600)

if [ "$fuzz_seconds" -gt 0 ]; then
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  for exe in "$build"/fuzz/fuzz_*; do
    [ -f "$exe" ] && [ -x "$exe" ] || continue
    target="$(basename "$exe")"
    mkdir -p "$work/$target"
    if [ -d "$root/fuzz/corpus/$target" ]; then
      cp -r "$root/fuzz/corpus/$target/." "$work/$target/"
    fi
    echo "sanitize: fuzzing $target for ${fuzz_seconds}s"
    if ! "$exe" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/$target-" "$work/$target" > "$work/$target.log" 2>&1; then
      tail -n 60 "$work/$target.log" >&2
      echo "sanitize: $target found a fault; the input is in the log above (artifact in $work)" >&2
      trap - EXIT
      exit 1
    fi
    grep -E '^#[0-9]+ +DONE' "$work/$target.log" | tail -n 1 || true
  done
fi
echo "sanitize: all tests and fuzz runs passed under the sanitizers"
