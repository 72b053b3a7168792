#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MIRVEK_BUILD_DIR:-$root/build}"

if ! command -v cmake >/dev/null 2>&1 || ! dpkg-query -W qt6-base-dev >/dev/null 2>&1; then
  "$root/scripts/install-deps.sh"
fi
"$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300
