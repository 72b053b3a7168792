#!/usr/bin/env bash
# Installs what is missing, builds everything, checks that the install list
# covers what the build used, and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MIRVEK_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
# The install list must name every package the build above used.
MIRVEK_BUILD_DIR="$build" "$root/scripts/check-deps.sh"
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300
