#!/usr/bin/env bash
# The main job: builds when needed and prepares a demo program folder.
#   scripts/run.sh [--home DIR]     (default: ./demo-home)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MIRVEK_BUILD_DIR:-$root/build}"
home="$root/demo-home"
while [ $# -gt 0 ]; do
  case "$1" in
    --home) home="$2"; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

if ! command -v cmake >/dev/null 2>&1 || ! dpkg-query -W qt6-base-dev >/dev/null 2>&1; then
  "$root/scripts/install-deps.sh"
fi
"$root/scripts/build.sh" --target mirvek-cli
"$build/src/mirvek-cli" init --home "$home"
