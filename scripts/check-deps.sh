#!/usr/bin/env bash
# Proves that the package list of scripts/install-deps.sh is complete: every
# file a configured (and built) tree used from outside the tree must belong to
# a Debian package that the list names or pulls in as a hard dependency.
#   scripts/check-deps.sh [--build DIR] [--packages FILE]
# Files looked at: the CMake files configure read (package configurations that
# find_package loaded), the libraries on the link lines, the headers the
# compiler read (ninja's dependency log) and the build tools named in
# CMakeCache.txt. --packages (or MIRVEK_DEPS_PACKAGES) names a file holding a
# package list to check instead of install-deps.sh's own, e.g. one with a
# package taken out. Exit status: 0 complete, 1 packages missing, 2 cannot check.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MIRVEK_BUILD_DIR:-$root/build}"
list_file="${MIRVEK_DEPS_PACKAGES:-}"

usage() { sed -n '2,12s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; }
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --packages) list_file="$2"; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "check-deps: unknown option: $1" >&2; usage >&2; exit 2 ;;
  esac
done

fail() { echo "check-deps: $*" >&2; exit 2; }
[ -f "$build/build.ninja" ] || fail "no $build/build.ninja: configure the tree with the Ninja generator first"
command -v dpkg-query >/dev/null 2>&1 || fail "dpkg-query not found (a Debian system is needed)"
build="$(cd "$build" && pwd)"

# --- the list ----------------------------------------------------------------
if [ -n "$list_file" ]; then
  [ -f "$list_file" ] || fail "package list $list_file not found"
  mapfile -t listed < <(sed 's/#.*//' "$list_file" | tr -s ' \t' '\n\n' | grep -v '^$')
else
  mapfile -t listed < <("$root/scripts/install-deps.sh" --print-packages)
fi
[ ${#listed[@]} -gt 0 ] || fail "the package list is empty"

# --- files used from outside the tree --------------------------------------
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
{
  # Every CMake file configure read is an input of ninja's re-run rule.
  awk '/^build build\.ninja:/ { print; exit }' "$build/build.ninja" | tr ' ' '\n'
  # Libraries named on the link lines (absolute paths; -lNAME resolved below).
  grep -h '^  LINK_LIBRARIES = ' "$build/build.ninja" | tr ' ' '\n' | grep -E '^(/|-l)' || true
  # Headers the compiler read, from ninja's dependency log (empty before a build).
  (cd "$build" && ninja -t deps 2>/dev/null) | sed -n 's/^    //p'
  # The tools.
  for v in CMAKE_COMMAND CMAKE_CXX_COMPILER CMAKE_C_COMPILER CMAKE_MAKE_PROGRAM CMAKE_AR CMAKE_LINKER CCACHE_PROGRAM; do
    cache_value "$v"
  done
} > "$tmp/raw"

cxx="$(cache_value CMAKE_CXX_COMPILER)"
: > "$tmp/files"
sort -u "$tmp/raw" | while IFS= read -r f; do
  case "$f" in
    -l*)
      lib="$("${cxx:-c++}" -print-file-name="lib${f#-l}.so" 2>/dev/null || true)"
      [ -n "$lib" ] && [ "${lib#/}" != "$lib" ] && echo "$lib"
      ;;
    /*) echo "$f" ;;
  esac
done | grep -v -e "^$root/" -e "^$build/" | sort -u | while IFS= read -r f; do
  [ -e "$f" ] && echo "$f"
done > "$tmp/files" || true
count=$(wc -l < "$tmp/files")
[ "$count" -gt 0 ] || fail "found no files used from outside the tree in $build"

# --- owners: one dpkg -S over every candidate name -------------------------
# A file may be known to dpkg under its own name, the name its links resolve
# to, or (merged /usr) with or without the /usr prefix.
xargs -d '\n' readlink -f < "$tmp/files" | paste "$tmp/files" - | awk -F '\t' '
  function alt(p) {
    if (p ~ /^\/usr\/(lib|bin|sbin)\//) return substr(p, 5)
    if (p ~ /^\/(lib|bin|sbin)\//) return "/usr" p
    return ""
  }
  { print $1 "\t" $1; print $1 "\t" $2
    if (alt($1) != "") print $1 "\t" alt($1)
    if (alt($2) != "") print $1 "\t" alt($2) }' > "$tmp/candidates"
cut -f2 "$tmp/candidates" | sort -u | xargs -d '\n' dpkg-query -S 2>/dev/null \
  | grep -v '^diversion by' > "$tmp/owned" || true
# file <tab> owning packages ("-" when dpkg knows none of its names)
awk -F '\t' '
  FNR == NR { i = index($0, ": /"); if (i) owner[substr($0, i + 2)] = substr($0, 1, i - 1); next }
  !($1 in seen) { seen[$1] = ""; order[++n] = $1 }
  seen[$1] == "" && ($2 in owner) { seen[$1] = owner[$2] }
  END { for (k = 1; k <= n; k++) print order[k] "\t" (seen[order[k]] == "" ? "-" : seen[order[k]]) }
' "$tmp/owned" "$tmp/candidates" > "$tmp/owners"

# --- what the list brings in ------------------------------------------------
closure() {
  apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances "${listed[@]}" 2>/dev/null | grep -v '^ ' | sed 's/:.*//' | sort -u
}
closure > "$tmp/closure"
unknown=()
for p in "${listed[@]}"; do
  grep -qx -- "$p" "$tmp/closure" || unknown+=("$p")
done
if [ ${#unknown[@]} -gt 0 ] && [ "$(id -u)" -eq 0 ]; then
  echo "check-deps: apt-cache knows no ${unknown[*]}; running apt-get update once" >&2
  apt-get update -qq >/dev/null 2>&1 || true
  closure > "$tmp/closure"
  unknown=()
  for p in "${listed[@]}"; do
    grep -qx -- "$p" "$tmp/closure" || unknown+=("$p")
  done
fi
[ ${#unknown[@]} -eq 0 ] \
  || fail "apt-cache knows no ${unknown[*]} (package lists missing: run 'apt-get update' as root; or a misspelt name)"
# --- verdict ----------------------------------------------------------------
awk -F '\t' -v missing="$tmp/missing" -v unowned="$tmp/unowned" '
  FNR == NR { brought[$1] = 1; next }
  $2 == "-" { print $1 > unowned; next }
  {
    n = split($2, pkgs, /, */); ok = 0
    for (k = 1; k <= n; k++) { sub(/:.*/, "", pkgs[k]); if (pkgs[k] in brought) ok = 1 }
    if (!ok && !(pkgs[1] in shown)) { shown[pkgs[1]] = 1; print "  " pkgs[1] " (e.g. " $1 ")" > missing }
  }
' "$tmp/closure" "$tmp/owners"
touch "$tmp/missing" "$tmp/unowned"

status=0
if [ -s "$tmp/missing" ]; then
  echo "check-deps: packages the build used but scripts/install-deps.sh neither lists nor pulls in:" >&2
  sort "$tmp/missing" >&2
  status=1
fi
if [ -s "$tmp/unowned" ]; then
  echo "check-deps: files the build used that belong to no Debian package (installed by hand?):" >&2
  sed 's/^/  /' "$tmp/unowned" >&2
  status=1
fi
if [ $status -eq 0 ]; then
  echo "check-deps: ${count} files from outside the tree, all from packages the list brings in (${#listed[@]} listed)"
fi
exit $status
