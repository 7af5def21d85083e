#!/usr/bin/env bash
# Configures and builds Korvalo into build/ (Debug by default: assertions stay on for the tests).
# Usage: scripts/build.sh [build type] [extra cmake --build arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

buildType="${1:-Debug}"
shift || true
buildDir="${KORVALO_BUILD_DIR:-build}"

# Several build folders (tests, benchmarks) then share one compiler cache.
export CCACHE_NOHASHDIR=1
export CCACHE_BASEDIR="$PWD"

cmake -S . -B "$buildDir" -G Ninja -DCMAKE_BUILD_TYPE="$buildType" > /dev/null
cmake --build "$buildDir" --parallel "${KORVALO_JOBS:-$(nproc)}" "$@"
