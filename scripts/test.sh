#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test under a virtual X display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh
scripts/build.sh Debug
buildDir="${KORVALO_BUILD_DIR:-build}"

# -noreset keeps the atoms that with-wm-atoms.sh creates alive for every later client.
xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" \
    scripts/with-wm-atoms.sh \
    ctest --test-dir "$buildDir" --output-on-failure --parallel "${KORVALO_JOBS:-$(nproc)}" "$@"
