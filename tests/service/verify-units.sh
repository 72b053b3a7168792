#!/bin/sh
# Checks the systemd units of mirvek-service with systemd-analyze.
# Usage: verify-units.sh UNIT_DIR PROGRAM. Exits 77 (skipped) without systemd-analyze.
set -eu
units=$1
program=$2
command -v systemd-analyze >/dev/null 2>&1 || { echo "systemd-analyze not found: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$units/mirvek-service.timer" "$work/"
# The unit names the program where a user installs it; check against the build.
sed "s|^ExecStart=.*|ExecStart=$program|" "$units/mirvek-service.service" >"$work/mirvek-service.service"
grep -q '^SuccessExitStatus=33$' "$work/mirvek-service.service"
grep -q '^Persistent=true$' "$work/mirvek-service.timer"
cd "$work"
# Checked as system units: the user manager needs a login session. Settings
# that systemd ignores are only warnings there, so any remark about our units fails.
status=0
out=$(systemd-analyze verify --man=no "$work/mirvek-service.service" "$work/mirvek-service.timer" 2>&1) || status=$?
[ -z "$out" ] || printf '%s\n' "$out"
[ "$status" -eq 0 ] || exit "$status"
if printf '%s\n' "$out" | grep -q 'mirvek-service'; then
  exit 1
fi
