#!/usr/bin/env bash
# Fails when a source file includes from a floor above its own.
#   scripts/check-include-floors.sh [SRC_DIR]      (default: src/ of this checkout)
# Floors, lowest first: base, platform, app, import, race, index, simulation,
# autovote, history, then the programs (service, cli, gui). A folder includes
# from itself and the floors below; a ui/ folder also from its own subsystem and
# the ui/ folders below it, and only gui/ and ui/ folders include a ui/ folder.
# cardvote/ is a library of its own and includes only base/.
set -euo pipefail
src="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/src}"
cd "$src"

floor_of() {
  case "$1" in
    base) echo 0 ;; platform) echo 1 ;; app) echo 2 ;; import) echo 3 ;; race) echo 4 ;;
    index) echo 5 ;; simulation) echo 6 ;; autovote) echo 7 ;; history) echo 8 ;;
    service) echo 9 ;; cli | gui) echo 10 ;;
    *) echo -1 ;;
  esac
}

bad=0
while IFS= read -r line; do
  file="${line%%:*}"
  target="$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${line#*:}")"
  [[ "$target" == */* ]] || continue
  from_dir="${file%%/*}"
  to_dir="${target%%/*}"
  rest="${file#*/}"
  from_ui=0
  [[ "$rest" == ui/* ]] && from_ui=1
  to_rest="${target#*/}"
  to_ui=0
  [[ "$to_rest" == ui/* ]] && to_ui=1
  from=$(floor_of "$from_dir")
  to=$(floor_of "$to_dir")
  ok=1
  if [ "$from_dir" = cardvote ]; then
    [[ "$to_dir" == cardvote || "$to_dir" == base ]] || ok=0
  elif [ "$from" -lt 0 ] || [ "$to" -lt 0 ]; then
    continue # a folder without a floor yet: nothing to check
  elif [ "$from_dir" = "$to_dir" ]; then
    [ "$to_ui" -eq 0 ] || [ "$from_ui" -eq 1 ] || [ "$from_dir" = gui ] || ok=0
  elif [ "$to" -ge "$from" ]; then
    ok=0
  elif [ "$to_ui" -eq 1 ] && [ "$from_ui" -eq 0 ] && [ "$from_dir" != gui ]; then
    ok=0
  fi
  if [ "$ok" -eq 0 ]; then
    echo "include floor: $file may not include \"$target\" (only its own folder and the floors below)" >&2
    bad=1
  fi
done < <(grep -rE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' . | sed 's#^\./##')
exit $bad
