#!/usr/bin/env bash
# The main job: builds what the demo needs, creates a demo program folder,
# generates three months of synthetic central and local racing into it
# (feeds, index store, item.dat), imports the feeds, prints a summary and
# goes on with a backtest of the bundled demo condition file and a replay of
# the demo's real-time day with the bundled race-day conditions; the window
# program is built too, and the last line tells how to open it on the demo folder.
# With --mail, the last hour of the real-time day is then run live with paper
# voting in a copy of the folder, its mails going to a local SMTP server
# (mirvek-smtpsink on 127.0.0.1), and the subjects received are printed.
#   scripts/run.sh [--home DIR] [--mail]     (default: ./demo-home)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MIRVEK_BUILD_DIR:-$root/build}"
home="$root/demo-home"
mail=0
while [ $# -gt 0 ]; do
  case "$1" in
    --home) home="$2"; shift 2 ;;
    --mail) mail=1; shift ;;
    -h | --help) sed -n '2,11s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

"$root/scripts/install-deps.sh"
targets=(mirvek-cli mirvek-feedgen mirvek-smtpsink)
# The window program too, when the tree is configured with it (BUILD_GUI, the default).
if [ ! -f "$build/CMakeCache.txt" ] || grep -q '^BUILD_GUI:BOOL=ON' "$build/CMakeCache.txt"; then
  targets+=(mirvek)
fi
"$root/scripts/build.sh" --target "${targets[@]}"

from=20240106
to=20240331
# all central courses; southern Kanto (one course each weekday) and Kochi (weekends) for local racing
courses=01,02,03,04,05,06,07,08,09,10,42,43,44,45,54

echo "== プログラムフォルダ"
"$build/src/mirvek-cli" init --home "$home"
# The condition files go where the simulation screen's file dialogs start.
mkdir -p "$home/SimulationJoken"
cp "$root"/data/demo/*.sim "$home/SimulationJoken/"
echo
echo "== 合成データの生成 ($from - $to)"
"$build/tools/feedgen/mirvek-feedgen" --home "$home" --from "$from" --to "$to" --seed 1 \
  --courses "$courses" --realtime-day "$to" --report
echo
echo "== インポート"
"$build/src/mirvek-cli" import --home "$home" --today "$to"
echo
echo "== 馬券シミュレーション (data/demo/デモ中央馬連.sim)"
sim_out="$(mktemp)"
auto_out="$(mktemp)"
trap 'rm -f "$sim_out" "$auto_out"' EXIT
"$build/src/mirvek-cli" simulate --home "$home" --conditions "$root/data/demo/デモ中央馬連.sim" \
  --csv "$home/simulation.csv" --html "$home/simulation.html" > "$sim_out"
# The rows go to the files; the terminal gets the totals.
grep -E '^(購入金額|払戻金額|収支|回収率|点的中率|レース的中率|的中レース数|対象レース数)：' "$sim_out"
echo "行の一覧: $home/simulation.csv  グラフ: $home/simulation.html"
echo
echo "== 自動運転のシミュレーション (data/demo/デモ自動運転.dat, $to)"
# Central 馬連, a 単勝 with substitute tickets, a local ワイド; each condition printed on its own.
cp "$root/data/demo/デモ自動運転.dat" "$home/AutoHandleJoken.dat"
printf '[Kihon]\r\nNagashiMatome=0\r\n[Option]\r\nDaiyoEnabled1=1\r\n' > "$home/mirvekauto.ini"
# Replayed the next morning on the simulated clock, which skips the real-time service's pauses.
"$build/src/mirvek-cli" autodrive --home "$home" --date "$to" --replay --hit-report \
  --clock "$(date -d "$to + 1 day" +%Y%m%d)0900" > "$auto_out"
echo "処理レース数：$(grep -c 'Rの処理終了' "$auto_out")  買い目を出した条件：$(grep -c '投票結果 …… 正常' "$auto_out")"
grep -E '投票金額合計 = |^画面ログ ： |^的中情報 ： ' "$auto_out" | sed -E 's/^[0-9:]+ //'
echo "当日を模擬時計で通す: $build/src/mirvek-cli autodrive --home $home --date $to --clock ${to}0900 --speed 60"
if [ "$mail" = 1 ]; then
  echo
  echo "== 最後の1時間をペーパー投票で通し、メールをローカルの SMTP サーバーで受ける ($to 15:30-)"
  # A copy of the folder: the demo's own day stays unvoted, and this part can run again.
  mail_home="$(mktemp -d)"
  sink_pid=""
  stop_sink() {
    if [ -n "$sink_pid" ]; then
      kill "$sink_pid" 2>/dev/null || true
      wait "$sink_pid" 2>/dev/null || true
      sink_pid=""
    fi
  }
  trap 'stop_sink; rm -f "$sim_out" "$auto_out"; rm -rf "$mail_home"' EXIT
  cp -a "$home/." "$mail_home/"
  received="$home/received-mail"
  rm -f "$received"/mail-*.eml
  "$build/tools/smtpsink/mirvek-smtpsink" --dir "$received" --port-file "$mail_home/smtp.port" \
    > "$mail_home/subjects.txt" 2> /dev/null &
  sink_pid=$!
  for _ in $(seq 50); do
    [ -s "$mail_home/smtp.port" ] && break
    sleep 0.2
  done
  [ -s "$mail_home/smtp.port" ] || { echo "SMTP サーバーが起動しません" >&2; exit 1; }
  # Every mail on: the bets of each voted race, the hit mail (詳細, with the voted bet type's payouts and the
  # finishing order), the results of every race and the end of the run.
  printf '[Mail]\r\nMailEnabled=1\r\nMailServer=127.0.0.1\r\nMailSmtp=1\r\nMailSmtpPort=%s\r\n' \
    "$(cat "$mail_home/smtp.port")" >> "$mail_home/mirvekauto.ini"
  printf 'MailFrom=mirvek@localhost\r\nMailTo=owner@localhost\r\nMailNaiyoKubun=0\r\nMailKetaKubun=0\r\nMailTohyoCancel=1\r\n' \
    >> "$mail_home/mirvekauto.ini"
  printf 'MailTekichuHantei=1\r\nMailPutSeisekiInfo=1\r\nMailSeisekiInfoPay=1\r\nMailSeisekiInfoPayTogaiOnly=1\r\n' \
    >> "$mail_home/mirvekauto.ini"
  printf 'MailSeisekiInfoChakujun=1\r\nMailAllSeisekiInfo=1\r\n' >> "$mail_home/mirvekauto.ini"
  "$build/src/mirvek-cli" autodrive --home "$mail_home" --date "$to" --clock "${to}1530" --speed 120 > "$auto_out" || true
  echo "処理レース数：$(grep -c 'Rの処理終了' "$auto_out")  的中判定：$(grep -c 'R 的中判定完了' "$auto_out")"
  stop_sink
  echo "受信したメール（件名）："
  cat "$mail_home/subjects.txt"
  first_hit="$(grep -m1 -E ' 成績$' "$mail_home/subjects.txt" | cut -d' ' -f1 || true)"
  if [ -n "$first_hit" ]; then
    echo
    echo "== 最初の的中判定メール ($received/$first_hit)"
    "$build/tools/smtpsink/mirvek-smtpsink" --show "$received/$first_hit"
  fi
fi
if [ -x "$build/src/mirvek" ]; then
  echo
  echo "ウィンドウで開く: $build/src/mirvek --home $home"
fi
