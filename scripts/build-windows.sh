#!/usr/bin/env bash
# Cross-builds the Windows deliverables, Korvalo.vst3 and Korvalo.exe (Release, 64-bit), into
# build-windows/ with Debian's MinGW-w64 and Debian's JUCE sources.
# Usage: scripts/build-windows.sh [cmake --build arguments, such as --target <name>...]
# Without arguments it builds the two deliverables:
#   build-windows/plugin/Korvalo_artefacts/Release/VST3/Korvalo.vst3/Contents/x86_64-win/Korvalo.vst3
#   build-windows/plugin/Korvalo_artefacts/Release/Standalone/Korvalo.exe
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

scripts/setup-debian.sh windows

buildDir="${KORVALO_WINDOWS_BUILD_DIR:-build-windows}"
mkdir -p "$buildDir"
buildDir="$(cd "$buildDir" && pwd)"
jobs="${KORVALO_JOBS:-$(nproc)}"
toolchain="$root/cmake/WindowsMinGW.cmake"
deps="$buildDir/deps"
prefix="$deps/prefix"

export CCACHE_NOHASHDIR=1
export CCACHE_BASEDIR="$root"

# Debian's JUCE has its bundled image libraries removed, and Debian ships no Windows libpng or
# libjpeg: both are built from Debian's own source packages, once per build folder.
fetchSource() {
  local package="$1" into="$2" version
  rm -rf "$into" && mkdir -p "$into"
  # The newest revision's source (a security update) may not be in the archive yet: fall back to
  # the older ones the index lists.
  for version in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -u -r -V); do
    if (cd "$into" && apt-get source -qq "$package=$version" > source.log 2>&1); then
      find "$into" -mindepth 1 -maxdepth 1 -type d | head -n 1
      return 0
    fi
  done
  echo "error: no source of $package could be fetched (see $into/source.log)" >&2
  return 1
}

buildDependency() {
  local name="$1" source="$2"
  shift 2
  cmake -S "$source" -B "$deps/build-$name" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKORVALO_WINDOWS_DEPS="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache "$@" > "$deps/build-$name.log"
  cmake --build "$deps/build-$name" --parallel "$jobs" >> "$deps/build-$name.log"
  cmake --install "$deps/build-$name" >> "$deps/build-$name.log"
}

if [ ! -e "$prefix/.complete" ]; then
  echo "Building libpng and libjpeg for Windows from Debian's sources..."
  rm -rf "$prefix"
  pngSource="$(fetchSource libpng1.6 "$deps/src-png")"
  buildDependency png "$pngSource" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_FRAMEWORK=OFF
  jpegSource="$(fetchSource libjpeg-turbo "$deps/src-jpeg")"
  buildDependency jpeg "$jpegSource" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF \
    -DCMAKE_INSTALL_LIBDIR="$prefix/lib" -DCMAKE_INSTALL_INCLUDEDIR="$prefix/include"
  # JUCE's loader reads the library's internals, whose header the install step leaves out.
  cp "$jpegSource/jpegint.h" "$prefix/include/"
  touch "$prefix/.complete"
fi

cmake -S . -B "$buildDir" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKORVALO_WINDOWS_DEPS="$prefix" \
  -DCMAKE_BUILD_TYPE=Release -DKORVALO_BUILD_BENCH=OFF > /dev/null

if [ $# -eq 0 ]; then
  set -- --target Korvalo_VST3 Korvalo_Standalone
fi
cmake --build "$buildDir" --parallel "$jobs" "$@"
