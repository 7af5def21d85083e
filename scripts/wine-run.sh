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

# Now and then a program fails at once under Wine without having run: no output at all, not even
# the test framework's first line. Such a start is tried again; a program that ran and failed is not.
# The C runtime writes text-mode line ends; ctest's test discovery reads the list line by line.
output="$(mktemp)"
trap 'rm -f "$output"' EXIT

for attempt in 1 2 3; do
  set +e
  wine "$@" | tee "$output" | tr -d '\r'
  status=${PIPESTATUS[0]}
  set -e

  if [ "$status" -eq 0 ] || [ -s "$output" ] || [ "$attempt" -eq 3 ]; then
    break
  fi

  echo "wine-run.sh: $(basename "$1") ended with status $status before printing anything; starting it again" >&2
  sleep 1
done

exit "$status"
