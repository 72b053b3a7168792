#!/usr/bin/env bash
# scripts/check-deps.sh must fail and name the package when one the build
# needs is taken out of the install list.
#   check_deps_itest.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
src="$1"
build="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
status=0
# A package only a CMake configuration file needs, and one whose header and library the code uses.
for pkg in libqt6opengl6-dev libsqlite3-dev; do
  "$src/scripts/install-deps.sh" --print-packages | grep -vx -- "$pkg" > "$tmp/list"
  "$src/scripts/check-deps.sh" --build "$build" --packages "$tmp/list" > "$tmp/out" 2>&1
  rc=$?
  if [ $rc -ne 1 ] || ! grep -q "^  $pkg " "$tmp/out"; then
    echo "without $pkg: expected status 1 naming it, got $rc:" >&2
    cat "$tmp/out" >&2
    status=1
  fi
done
exit $status
