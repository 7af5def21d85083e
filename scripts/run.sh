#!/usr/bin/env bash
# Installs what is missing, builds the standalone program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh
scripts/build.sh Release --target Korvalo_Standalone
exec "${KORVALO_BUILD_DIR:-build}/plugin/Korvalo_artefacts/Release/Standalone/Korvalo" "$@"
