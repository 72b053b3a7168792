#!/usr/bin/env bash
# The speed figures of a generated stretch of central racing (a year unless
# told), each next to its reference measured in the same run:
#   import of the feed           vs  copying the feed folder (cp -r + sync)
#   backtest of one bet type     vs  reading the odds day files (cat to /dev/null),
#                                    first after the import and again (parsed odds kept)
#   one 18-runner race evaluated (race_bench BM_FullRace)
#   peak memory of the backtest  (getrusage)
# Wall times on a shared machine are noisy, so processor times (user + system)
# are printed too, and every run is repeated: the summary takes the fastest.
#   bench/speed.sh [--build DIR] [--data DIR] [--from YYYYMMDD] [--to YYYYMMDD]
#                  [--bet-type 1..8] [--all-bet-types] [--repeat N] [--cli PROGRAM] [--no-build]
# --build: a Release tree (default build-rel, else build); --data: where the
# generated feed is kept between runs (default /tmp/mirvek-speed-FROM-TO);
# --cli: another mirvek-cli to measure (an older build, for before and after);
# --no-build: use the programs as they are (another build may be running).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build=""
data=""
from=20240101
to=20241231
bet=8
all_bets=0
repeat=3
cli=""
build_first=1
courses=01,02,03,04,05,06,07,08,09,10

usage() { sed -n '2,17s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; }
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --data) data="$2"; shift 2 ;;
    --from) from="$2"; shift 2 ;;
    --to) to="$2"; shift 2 ;;
    --bet-type) bet="$2"; shift 2 ;;
    --all-bet-types) all_bets=1; shift ;;
    --repeat) repeat="$2"; shift 2 ;;
    --cli) cli="$2"; shift 2 ;;
    --no-build) build_first=0; shift ;;
    -h | --help) usage; exit 0 ;;
    *) echo "speed: unknown option: $1" >&2; usage >&2; exit 2 ;;
  esac
done
if [ -z "$build" ]; then
  build="$root/build-rel"
  [ -x "$build/src/mirvek-cli" ] || build="$root/build"
fi
[ -f "$build/build.ninja" ] || { echo "speed: no configured tree at $build" >&2; exit 2; }
data="${data:-/tmp/mirvek-speed-$from-$to}"
case "$bet" in [1-8]) ;; *) echo "speed: --bet-type must be 1..8" >&2; exit 2 ;; esac

if [ "$build_first" = 1 ]; then
  ninja -C "$build" mirvek-cli mirvek-feedgen race_bench bench-measure > /dev/null
fi
cli="${cli:-$build/src/mirvek-cli}"
measure="$build/bench/bench-measure"

# --- the generated feed, kept for later runs ----------------------------------
source_home="$data/source"
if [ ! -f "$source_home/.complete" ]; then
  echo "== 合成データの生成 ($from - $to) → $source_home"
  rm -rf "$source_home"
  "$cli" init --home "$source_home" > /dev/null
  "$build/tools/feedgen/mirvek-feedgen" --home "$source_home" --from "$from" --to "$to" --seed 1 \
    --courses "$courses" --realtime-day none
  touch "$source_home/.complete"
fi
echo "フィード: $(du -sh "$source_home/feed" | cut -f1)"
# The references are this machine's: reading and copying run at its memory and
# disk speed, so the ratios differ from machine to machine.
echo "マシン: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1) ($(nproc) コア)"

# Condition files: one bet type, 通常, expected value at least 120, a row per race.
sims="$data/sims"
mkdir -p "$sims"
for t in 1 2 3 4 5 6 7 8; do
  printf '[SimulationJoken]\r\nSimulationJokenYY1=%s\r\nSimulationJokenMM1=%s\r\nSimulationJokenDD1=%s\r\nSimulationJokenYY2=%s\r\nSimulationJokenMM2=%s\r\nSimulationJokenDD2=%s\r\nSimulationJokenTohyoAreaIndex=0\r\nSimulationJokenJomeiIndex=0\r\nSimulationJokenTrackIndex=0\r\nSimulationJokenTanshoRitsuKeisu=4.0\r\nSimulationJokenKakeshikiIndex=%d\r\nSimulationJokenDaiyoEnabled=0\r\nSimulationJokenKitaichi1=120\r\nSimulationJokenOddsKubunIndex=0\r\nSimulationJokenKingakuHaibunIndex=0\r\nSimulationJokenHaibunKingaku=100\r\nSimulationJokenTekichuRitsuChoseiOptionIndex=0\r\nSimulationJokenShukeiTanniIndex=1\r\nSimulationJokenHoshiki=0\r\nSimulationJokenOutputLog=0\r\n' \
    "${from:0:4}" "${from:4:2}" "${from:6:2}" "${to:0:4}" "${to:4:2}" "${to:6:2}" $((t - 1)) > "$sims/bet$t.sim"
done

# Runs a command through bench-measure; prints "wall cpu rss_kb".
timed() {
  local line
  line="$("$measure" --quiet "$@" 2>&1 >/dev/null | tail -1)"
  case "$line" in *status=0) ;; *) echo "speed: failed: $* ($line)" >&2; exit 1 ;; esac
  echo "$line" | sed -E 's/wall=([0-9.]+) cpu=([0-9.]+) .* rss_kb=([0-9]+).*/\1 \2 \3/'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
best() { sort -n | head -1; }

home="$data/run/home"
odds_files() { find "$home/db/JRA" -path '*/O[1-6]/*' -name '*.DAT' -print0; }

results="$data/results"
rm -rf "$results"
mkdir -p "$results"
for run in $(seq 1 "$repeat"); do
  echo "== 測定 $run/$repeat"
  rm -rf "$data/run"
  mkdir -p "$data/run"
  cp -a "$source_home" "$home"
  # The feed's files are on this disk: the stand-in reports them downloaded at
  # the first status call instead of acting out a download in four polls.
  for feed in "$home"/feed/*/; do
    printf '[Control]\r\nDownloadStep=1000000\r\n' > "$feed/feed.ini"
  done
  sync
  m="$(timed sh -c "cp -r '$home/feed' '$data/run/feed-copy' && sync")"
  read -r cw cc _ <<< "$m"
  rm -rf "$data/run/feed-copy"
  # The copy's removal is put on disk here, not during the import.
  sync
  m="$(timed "$cli" import --home "$home" --today "$to")"
  read -r iw ic ir <<< "$m"
  # Warm caches for both: the odds files once, then the reference and the backtest.
  odds_files | xargs -0 cat > /dev/null
  m="$(timed sh -c "find '$home/db/JRA' -path '*/O[1-6]/*' -name '*.DAT' -print0 | xargs -0 cat > /dev/null")"
  read -r ow oc _ <<< "$m"
  # The first backtest after the import reads the odds text and keeps its parsed
  # form beside each day file (mmdd.ODC); the second reads that form.
  m="$(timed "$cli" simulate --home "$home" --conditions "$sims/bet$bet.sim")"
  read -r sw sc sr <<< "$m"
  m="$(timed "$cli" simulate --home "$home" --conditions "$sims/bet$bet.sim")"
  read -r pw pc pr <<< "$m"
  printf '  取込 %ss (CPU %ss)  コピー %ss (CPU %ss)  比 %s (CPU比 %s)  最大メモリ %s MB\n' \
    "$iw" "$ic" "$cw" "$cc" "$(ratio "$iw" "$cw")" "$(ratio "$ic" "$cc")" "$((ir / 1024))"
  printf '  検証 %ss (CPU %ss)  cat %ss (CPU %ss)  比 %s (CPU比 %s)  最大メモリ %s MB\n' \
    "$sw" "$sc" "$ow" "$oc" "$(ratio "$sw" "$ow")" "$(ratio "$sc" "$oc")" "$((sr / 1024))"
  printf '  検証（2回目）%ss (CPU %ss)  比 %s (CPU比 %s)  最大メモリ %s MB\n' \
    "$pw" "$pc" "$(ratio "$pw" "$ow")" "$(ratio "$pc" "$oc")" "$((pr / 1024))"
  echo "$iw $cw $ic $cc $sw $ow $sc $oc $sr $pw $pc $pr" >> "$results/runs"
  if [ "$all_bets" = 1 ] && [ "$run" = 1 ]; then
    for t in 1 2 3 4 5 6 7 8; do
      m="$(timed "$cli" simulate --home "$home" --conditions "$sims/bet$t.sim")"
      read -r tw tc tr <<< "$m"
      printf '  賭式%s: %ss (CPU %ss)  最大メモリ %s MB\n' "$t" "$tw" "$tc" "$((tr / 1024))"
    done
  fi
done

echo "== 1レースの評価 (race_bench BM_FullRace)"
race_us="$("$build/bench/race_bench" --benchmark_filter='BM_FullRace$' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, '/BM_FullRace_median/ { printf "%.1f", $4 / 1000 }')"

echo "== 結果 (最速の回)"
iw="$(cut -d' ' -f1 "$results/runs" | best)"; cw="$(cut -d' ' -f2 "$results/runs" | best)"
ic="$(cut -d' ' -f3 "$results/runs" | best)"; cc="$(cut -d' ' -f4 "$results/runs" | best)"
sw="$(cut -d' ' -f5 "$results/runs" | best)"; ow="$(cut -d' ' -f6 "$results/runs" | best)"
sc="$(cut -d' ' -f7 "$results/runs" | best)"; oc="$(cut -d' ' -f8 "$results/runs" | best)"
sr="$(cut -d' ' -f9,12 "$results/runs" | tr ' ' '\n' | sort -n | tail -1)"
pw="$(cut -d' ' -f10 "$results/runs" | best)"; pc="$(cut -d' ' -f11 "$results/runs" | best)"
printf '取込 / (cp -r + sync)        %ss / %ss = %s   (CPU %ss / %ss = %s)   目標 ≤ 2\n' \
  "$iw" "$cw" "$(ratio "$iw" "$cw")" "$ic" "$cc" "$(ratio "$ic" "$cc")"
printf '検証 賭式%s / cat オッズ     %ss / %ss = %s   (CPU %ss / %ss = %s)   目標 ≤ 3\n' \
  "$bet" "$sw" "$ow" "$(ratio "$sw" "$ow")" "$sc" "$oc" "$(ratio "$sc" "$oc")"
printf '検証 2回目 / cat オッズ      %ss / %ss = %s   (CPU %ss / %ss = %s)   目標 ≤ 3\n' \
  "$pw" "$ow" "$(ratio "$pw" "$ow")" "$pc" "$oc" "$(ratio "$pc" "$oc")"
printf '1レースの評価               %s µs   目標 ≤ 100\n' "$race_us"
printf '検証の最大メモリ            %s MB\n' "$((sr / 1024))"
rm -rf "$data/run"
