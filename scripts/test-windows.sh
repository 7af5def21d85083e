#!/usr/bin/env bash
# Cross-builds the Windows deliverables and test suites (scripts/build-windows.sh) and runs the
# suites under Wine, through ctest, on a virtual X display.
# Usage: scripts/test-windows.sh [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build-windows.sh --target all
buildDir="${KORVALO_WINDOWS_BUILD_DIR:-build-windows}"

# Creates the Wine prefix once, before the suites start in parallel.
scripts/wine-run.sh "$(cd "$buildDir" && pwd)/wineprefix" cmd /c exit 0

xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" \
    ctest --test-dir "$buildDir" --output-on-failure --parallel "${KORVALO_JOBS:-$(nproc)}" "$@"
