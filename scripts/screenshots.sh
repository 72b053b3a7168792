#!/usr/bin/env bash
# Takes the README pictures the way a person sees the program: the real
# `mirvek` in a real X session (a virtual screen with the openbox window
# manager), started on a fresh demo program folder and driven from the
# keyboard through its main window, as a user opens each screen.
#   scripts/screenshots.sh [--size WxH]...   (default: 1366x768 and 1920x1080)
# Pictures at 1366x768 (a common laptop) go to docs/images/, those of other
# sizes to docs/images/WxH/. Needs the packages of
# `scripts/install-deps.sh --screenshots` and a built tree (MIRVEK_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MIRVEK_BUILD_DIR:-$root/build}"
sizes=()
while [ $# -gt 0 ]; do
  case "$1" in
    --size) sizes+=("$2"); shift 2 ;;
    -h | --help) sed -n '2,9s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; exit 0 ;;
    *) echo "screenshots: unknown option: $1" >&2; exit 2 ;;
  esac
done
[ ${#sizes[@]} -gt 0 ] || sizes=(1366x768 1920x1080)

for tool in Xvfb openbox xdotool import; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "screenshots: $tool not found (run scripts/install-deps.sh --screenshots)" >&2
    exit 1
  }
done
if ! fc-list :lang=ja | grep -q .; then
  echo "screenshots: no Japanese font found (install fonts-noto-cjk)" >&2
  exit 1
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  "$root/scripts/build.sh" --target mirvek mirvek-cli mirvek-feedgen
else
  cmake --build "$build" --target mirvek mirvek-cli mirvek-feedgen
fi

work="$(mktemp -d)"
xvfb_pid=""
wm_pid=""
app_pid=""
provider_pid=""
stop_session() {
  for pid in "$app_pid" "$wm_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
  app_pid=""
  wm_pid=""
  xvfb_pid=""
}
trap 'stop_session; [ -n "$provider_pid" ] && kill "$provider_pid" 2>/dev/null; rm -rf "$work"' EXIT

# A demo program folder as scripts/run.sh makes it (feeds, imports, condition files).
echo "== デモ用プログラムフォルダ"
"$root/scripts/run.sh" --home "$work/home" > "$work/run.log" 2>&1 || {
  cat "$work/run.log" >&2
  exit 1
}

# The index providers of the demo folder: mirvek-feedgen serve on 127.0.0.1, named in its mirvek.ini.
"$build/tools/feedgen/mirvek-feedgen" serve --home "$work/home" > "$work/provider.out" 2> "$work/provider.err" &
provider_pid=$!
for _ in $(seq 1 100); do [ -s "$work/provider.out" ] && break; sleep 0.1; done
provider="$(head -1 "$work/provider.out")"
case "$provider" in http://127.0.0.1:*) ;; *) echo "screenshots: the local provider did not start" >&2; exit 1 ;; esac
printf '[IndexProviders]\r\nTankyuSite=%s\r\nTalvorinSite=%s\r\nMultiCrossSite=%s\r\nMakerSite=%s\r\nIndexDataServer=%s\r\n' \
  "${provider%/}" "${provider%/}" "${provider%/}" "$provider" "$provider" >> "$work/home/mirvek.ini"

# Waits until a window whose title matches the pattern is shown; prints its id.
wait_window() {
  local pattern="$1" id=""
  for _ in $(seq 1 100); do
    id="$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | tail -1 || true)"
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "screenshots: no window \"$pattern\" appeared" >&2
  return 1
}
wait_gone() {
  for _ in $(seq 1 100); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}
# shot NAME: the whole screen; shot NAME active: the active window with its frame.
shot() {
  sleep 0.5 # let the last paint reach the screen
  if [ "${2:-}" = active ]; then
    import -frame -window "$(xdotool getactivewindow)" "$out/$1.png"
  else
    import -window root "$out/$1.png"
  fi
  echo "  $out/$1.png"
}
key() {
  xdotool key --clearmodifiers "$@"
  sleep 0.3
}

display=97
for size in "${sizes[@]}"; do
  if [ "$size" = "1366x768" ]; then out="$root/docs/images"; else out="$root/docs/images/$size"; fi
  mkdir -p "$out"
  echo "== $size → $out"
  while [ -e "/tmp/.X${display}-lock" ]; do display=$((display + 1)); done
  Xvfb ":$display" -screen 0 "${size}x24" -nolisten tcp > "$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$display"
  for _ in $(seq 1 50); do xdpyinfo > /dev/null 2>&1 && break; sleep 0.1; done
  openbox > "$work/openbox.log" 2>&1 &
  wm_pid=$!
  sleep 1

  # A fresh user: the start-up notice about where credentials are kept shows once.
  rm -rf "$work/config"
  XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb \
    "$build/src/mirvek" --home "$work/home" > "$work/mirvek.log" 2>&1 &
  app_pid=$!
  main="$(wait_window '^ＭＩＲＶＥＫ$')"
  # After the splash (two seconds) the notice shows, as a second window of that title.
  sleep 3
  if [ "$(xdotool getactivewindow)" != "$main" ]; then
    shot startup-notice
    key Return
  fi
  xdotool windowactivate --sync "$main"
  sleep 0.5
  shot main-window

  # ツール → オプション: the first page, システム and the accounts page.
  key alt+t
  key o
  wait_window '^オプション$' >/dev/null
  key Down
  shot options-system active
  key Down Down Down Down Down
  shot options-accounts active
  key Escape
  wait_gone '^オプション$'

  # The blend setting from its tool-bar button (Alt+M).
  xdotool windowactivate --sync "$main"
  key alt+m
  wait_window '指数ブレンド' >/dev/null
  shot blend-setting active
  key Escape

  # The central-racing import window from its tool-bar button (Alt+J).
  xdotool windowactivate --sync "$main"
  key alt+j
  wait_window 'インポート' >/dev/null
  shot import-jvlink active
  key Escape
  wait_gone 'JRA-VAN' || true

  # The index import (Alt+I): QX☆ARROW! of the day, as a new user registers the provider's account on the way.
  xdotool windowactivate --sync "$main"
  key alt+i
  import_window="$(wait_window '^指数データの取得$')"
  xdotool mousemove --window "$import_window" 95 309 click 1 # the QX☆ARROW! button
  sleep 1.5
  key alt+y # "翠嶺馬券塾サイトで会員登録済ですか？" はい
  wait_window '^認証ID登録$' > /dev/null
  xdotool type --delay 30 "demo@example.jp"
  key Tab
  xdotool type --delay 30 "demo12345"
  key Return
  wait_gone '^認証ID登録$'
  sleep 4
  xdotool windowactivate --sync "$import_window"
  shot index-import active
  key Escape
  wait_gone '^指数データの取得$'

  # The predicted odds (データ → 専門紙確率データのインポート): the demo's year.
  xdotool windowactivate --sync "$main"
  key alt+d
  key d
  wait_window '^専門紙確率データのインポート$' > /dev/null
  # The grid lists 最新, then this year downwards to the demo's 2024.
  for _ in $(seq 0 $(($(date +%Y) - 2024))); do key Down; done
  key Return
  sleep 4
  shot yoso-odds active
  key Escape
  wait_gone '^専門紙確率データのインポート$'

  # The simulation screen (Alt+B), the demo conditions through the file dialog, a run.
  xdotool windowactivate --sync "$main"
  key alt+b
  sleep 2 # a child window of the main window: no window of its own to wait for
  shot simulation-open
  key alt+o
  wait_window '条件ファイル読込' >/dev/null
  shot file-dialog active
  xdotool type --delay 50 "デモ中央馬連.sim"
  key Return
  wait_gone '条件ファイル読込'
  sleep 1
  xdotool windowactivate --sync "$main"
  key alt+g
  sleep 6
  shot simulation

  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
  stop_session
done
