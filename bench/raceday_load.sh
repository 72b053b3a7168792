#!/usr/bin/env bash
# The race day under load on this machine: 36 races with five conditions each
# and every option on (detailed log, 流し merging, mails to a local SMTP
# server), run by `mirvek-cli autodrive` on a simulated clock at --speed 60.
# Prints each race's processing time, whether it ended before its post time,
# and the slowest race. Reports only; not part of the test run.
#   bench/raceday_load.sh [--speed N] [--clock hhmm]     (defaults: 60, 0900)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MIRVEK_BUILD_DIR:-$root/build}"
case "${1:-}" in
  -h | --help) sed -n '2,7s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; exit 0 ;;
esac
"$root/scripts/build.sh" --target raceday_load_bench
exec "$build/bench/raceday_load_bench" "$@"
