#!/usr/bin/env bash
# Renders the main window, the options dialog and the JV-Link import window
# offscreen with a Japanese font into docs/images/*.png (the pictures of the README).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MIRVEK_BUILD_DIR:-$root/build}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  "$root/scripts/build.sh" --target tests_ui_gui
else
  cmake --build "$build" --target tests_ui_gui
fi
if ! fc-list :lang=ja | grep -q .; then
  echo "screenshots: no Japanese font found (install fonts-noto-cjk)" >&2
  exit 1
fi
mkdir -p "$root/docs/images"
QT_QPA_PLATFORM=offscreen MIRVEK_SCREENSHOT_DIR="$root/docs/images" \
  "$build/tests/tests_ui_gui" --gtest_filter='Screenshots.*:SimulationScreen.Screenshots*:AutoHandleScreenTest.Screenshot'
ls -1 "$root/docs/images"/*.png
