#!/usr/bin/env bash
# Runs a Windows program under Wine in the given prefix, which is created on first use without any
# prompt (no Mono or Gecko installers). ctest uses it as the Windows build's emulator.
# Usage: scripts/wine-run.sh <prefix folder> <program.exe> [arguments...]
set -euo pipefail

export WINEPREFIX="$1"
shift
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

if [ ! -e "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # Parallel tests may all start here: one creates the prefix, the others wait for it.
  (
    flock 9
    if [ ! -e "$WINEPREFIX/system.reg" ]; then
      wineboot -i > /dev/null 2>&1
      wineserver -w
    fi
  ) 9> "$WINEPREFIX.lock"
fi

# The C runtime writes text-mode line ends; ctest's test discovery reads the list line by line.
wine "$@" | tr -d '\r'
