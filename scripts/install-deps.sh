#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the demo need.
# Safe to run again: packages already present are left alone.
#   scripts/install-deps.sh                   install what is missing
#   scripts/install-deps.sh --screenshots     also what scripts/screenshots.sh needs
#   scripts/install-deps.sh --print-packages  print the list, one package a line
# The list below is the one source of truth: scripts/check-deps.sh proves it
# complete against what a build actually used.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev qt6-multimedia-dev qtkeychain-qt6-dev
  libqt6opengl6-dev libqt6svg6 libsqlite3-dev libcurl4-openssl-dev mdbtools-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk qt6-translations-l10n clang-format
  clang libclang-rt-14-dev
  openssl
)
# Only for scripts/screenshots.sh: a real X session (virtual screen, window
# manager, keyboard driver, screen capture). The build and the tests do not need them.
SCREENSHOT_PACKAGES=(xvfb openbox xdotool x11-utils imagemagick)

case "${1:-}" in
  --print-packages)
    printf '%s\n' "${PACKAGES[@]}"
    exit 0
    ;;
  -h | --help)
    sed -n '2,8s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"
    exit 0
    ;;
  --screenshots) PACKAGES+=("${SCREENSHOT_PACKAGES[@]}") ;;
  "") ;;
  *)
    echo "install-deps: unknown option: $1" >&2
    exit 2
    ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
