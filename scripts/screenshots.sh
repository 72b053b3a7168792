#!/usr/bin/env bash
# Renders the main window, the options dialog, the JV-Link import window, the
# simulation screen and the blend dialog offscreen with a Japanese font into
# docs/images/*.png (the pictures of the README) through tests/mirvek-screenshots.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MIRVEK_BUILD_DIR:-$root/build}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  "$root/scripts/build.sh" --target mirvek-screenshots
else
  cmake --build "$build" --target mirvek-screenshots
fi
if ! fc-list :lang=ja | grep -q .; then
  echo "screenshots: no Japanese font found (install fonts-noto-cjk)" >&2
  exit 1
fi
mkdir -p "$root/docs/images"
QT_QPA_PLATFORM=offscreen MIRVEK_SCREENSHOT_DIR="$root/docs/images" \
  "$build/tests/mirvek-screenshots"
QT_QPA_PLATFORM=offscreen MIRVEK_SCREENSHOT_DIR="$root/docs/images" \
  "$build/tests/tests_ui_gui" --gtest_filter='AutoHandleScreenTest.Screenshot'
ls -1 "$root/docs/images"/*.png
