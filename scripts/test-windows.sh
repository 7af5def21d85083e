#!/usr/bin/env bash
# Cross-builds the Windows deliverables and test suites (scripts/build-windows.sh) and runs the
# suites under Wine, through ctest, on a virtual X display.
# Usage: scripts/test-windows.sh [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build-windows.sh --target all
buildDir="$(cd "${KORVALO_WINDOWS_BUILD_DIR:-build-windows}" && pwd)"
prefix="$buildDir/wineprefix"

# One Wine start on the display before the suites run in parallel: it creates the prefix on first
# use and brings up Wine's own services, which the parallel tests then share.
xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" bash -c '
    prefix="$1" buildDir="$2"
    shift 2
    scripts/wine-run.sh "$prefix" cmd /c exit 0
    status=0
    ctest --test-dir "$buildDir" --output-on-failure --parallel "${KORVALO_JOBS:-$(nproc)}" "$@" || status=$?
    WINEPREFIX="$prefix" wineserver -k || true
    exit $status' bash "$prefix" "$buildDir" "$@"
